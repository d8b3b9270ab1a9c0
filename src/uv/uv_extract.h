// Copying uv.exe out of the downloaded release archive.
#pragma once

#include <string>

#include "base/error.h"
#include "zip/zip_source.h"

namespace vm {

// Opens every entry in central-directory order and copies the first one named uv.exe to
// `destination`. The copy goes to a temporary name beside it and replaces `destination`
// only once complete and CRC-checked, so a half-written tool is never left where the next
// start would take it. Every error carries "解压 uv 失败".
Result<void> extract_uv_exe(const std::wstring& archive, const std::wstring& destination);

// The same from an archive that is already open, for one whose bytes were checked through
// the same source.
Result<void> extract_uv_exe(ZipSource& archive, const std::wstring& destination);

// The temporary name of the copy in progress: this process's own, beside `destination`.
std::wstring partial_name(const std::wstring& destination);

}  // namespace vm
