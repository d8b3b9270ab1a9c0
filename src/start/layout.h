// Where everything lies: the application's sources beside the executable and the data
// folder that holds all of the launcher's state.
#pragma once

#include <string>

#include "base/error.h"
#include "start/context.h"
#include "start/output_rules.h"

namespace vm {

// Fills exe_dir, app_dir, data_dir, data_place, venv_dir and venv_python, and creates DataDir:
// beside the executable wherever this user may write there, else a folder of this install's
// own under the user's local application data (layout_rules.h), which the start that makes
// it names on one line. Deciding writes nothing: a folder that is there is asked whether it
// takes new files. When neither place can be used the error names both and why.
Result<void> locate_folders(LauncherContext& context);

// The data folder that the failure report of this start names.
ReportedDataDir reported_data_dir(const LauncherContext& context);

// AppDir for an executable in `exe_dir`: the first candidate holding pyproject.toml
// (canonicalised when possible), else the first candidate as joined.
std::wstring find_app_dir(const std::wstring& exe_dir);

// Paths inside DataDir, named once for every step.
std::wstring uv_dir(const std::wstring& data_dir);              // DataDir\uv
std::wstring python_install_dir(const std::wstring& data_dir);  // DataDir\python
std::wstring venv_dir(const std::wstring& data_dir);            // DataDir\venv

// An environment of another Python is set aside under a temporary name with this ending
// (DataDir\venv.<process id>.old) while its successor is made, then deleted.
inline constexpr std::wstring_view kSetAsideEnding = L"old";

// The windowless app's log files.
std::wstring logs_dir(const std::wstring& data_dir);  // DataDir\logs

}  // namespace vm
