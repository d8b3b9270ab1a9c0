// The private CPython that uv installs into DataDir\python.
#pragma once

#include <string>

#include "base/error.h"
#include "start/context.h"

namespace vm {

Result<std::wstring> ensure_managed_python(const LauncherContext& context);
Result<std::wstring> find_managed_python(const std::wstring& python_install_dir);

}  // namespace vm
