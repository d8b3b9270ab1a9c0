// The settings every uv command gets, and the choice of uv's cache folder.
#pragma once

#include <string>

#include <vector>

#include "launcher/command.h"
#include "launcher/context.h"
#include "mirrors/edition.h"

namespace vm {

// A shared "UV_CACHE" folder on DataDir's drive when usable, else DataDir\cache (with a note).
std::wstring choose_cache_dir(const std::wstring& data_dir);

// Sets UV_DEFAULT_INDEX, UV_PYTHON_INSTALL_MIRROR, UV_PYTHON_INSTALL_DIR and UV_CACHE_DIR.
void apply_uv_env(Command& command, const std::wstring& data_dir, const std::wstring& cache_dir, const EditionProfile& profile);

// A uv command of this start: UvExe with `arguments`, the launcher's own streams, and the
// settings of `profile`.
Command uv_command(const LauncherContext& context, const EditionProfile& profile, std::vector<std::wstring> arguments);

}  // namespace vm
