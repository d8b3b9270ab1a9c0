// The settings every uv command gets, and the choice of uv's cache folder.
#pragma once

#include <string>

#include <vector>

#include "start/command.h"
#include "start/context.h"
#include "start/edition_profile.h"

namespace vm {

// A shared "UV_CACHE" folder on DataDir's drive when usable, else DataDir\cache (with a note).
std::wstring choose_cache_dir(const std::wstring& data_dir);

// A uv command of this start: UvExe with `arguments`, the launcher's own streams, and the
// settings of `profile`.
Command uv_command(const LauncherContext& context, const EditionProfile& profile, std::vector<std::wstring> arguments);

}  // namespace vm
