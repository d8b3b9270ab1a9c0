// Where everything lies: the application's sources beside the executable and the data
// folder that holds all of the launcher's state.
#pragma once

#include <string>

#include "base/error.h"
#include "start/context.h"

namespace vm {

// Fills exe_dir, app_dir, data_dir, venv_dir and venv_python, and creates DataDir.
Result<void> locate_folders(LauncherContext& context);

// AppDir for an executable in `exe_dir`: the first candidate holding pyproject.toml
// (canonicalised when possible), else the first candidate as joined.
std::wstring find_app_dir(const std::wstring& exe_dir);

// Paths inside DataDir, named once for every step.
std::wstring uv_dir(const std::wstring& data_dir);              // DataDir\uv
std::wstring python_install_dir(const std::wstring& data_dir);  // DataDir\python
std::wstring venv_dir(const std::wstring& data_dir);            // DataDir\venv

// The windowless app's log files.
std::wstring logs_dir(const std::wstring& data_dir);  // DataDir\logs

}  // namespace vm
