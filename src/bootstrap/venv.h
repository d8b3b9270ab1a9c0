// The application's virtual environment in DataDir\venv.
#pragma once

#include <string>

#include "base/error.h"
#include "start/context.h"

namespace vm {

bool venv_ready(const std::wstring& venv_python);
Result<void> create_venv(const LauncherContext& context, const std::wstring& managed_python);

}  // namespace vm
