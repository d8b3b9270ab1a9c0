// Making sure DataDir\uv\uv.exe exists: downloaded through the mirrors of both editions.
#pragma once

#include <string>

#include "launcher/error.h"
#include "mirrors/edition.h"

namespace vm {

Result<std::wstring> ensure_uv(const std::wstring& data_dir, const EditionProfile& chosen, const EditionProfile& other);

}  // namespace vm
