// Which shared uv cache folders a DataDir may use: only folders on DataDir's own drive, so
// that uv can hard-link from its cache into the environment instead of copying.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

// The drive letter, as written, when the path's first component is a drive ("D:") or a
// verbatim drive ("\\?\D:").
std::optional<wchar_t> drive_letter(std::wstring_view path);

// The shared candidates that pass the same-drive test, in the order they are tried:
// "<drive>:\UV_CACHE", then %LOCALAPPDATA%\UV_CACHE. `local_app_data` is the variable's
// value, nothing when unset; an ill-formed value adds nothing.
std::vector<std::wstring> shared_cache_candidates(std::wstring_view data_dir, const std::optional<std::wstring>& local_app_data);

// ".write-probe-<pid>"
std::wstring probe_file_name(std::uint32_t process_id);

}  // namespace vm
