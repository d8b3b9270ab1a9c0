// The private CPython that uv installs into DataDir\python.
#pragma once

#include <string>

#include "base/error.h"
#include "mirrors/network_edition.h"
#include "offline/offline_folder.h"
#include "start/context.h"

namespace vm {

// From an offline folder's interpreter mirror first, when one has it; then from the
// configured mirror, or through the network step with the edition asked for only then.
Result<std::wstring> ensure_managed_python(const LauncherContext& context, const OfflineFolder& offline, NetworkEdition& network);
// The interpreter of the app's Python version in PythonInstallDir (interpreters of other
// versions stay there after the app moved to another): the first in byte order of the names
// of uv's folders of that version that hold a python.exe.
Result<std::wstring> find_managed_python(const std::wstring& python_install_dir);

}  // namespace vm
