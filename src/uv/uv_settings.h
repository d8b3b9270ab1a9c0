// The settings every uv command gets, and the choice of uv's cache folder.
#pragma once

#include <string>

#include <vector>

#include "platform/handle.h"
#include "start/command.h"
#include "start/context.h"
#include "start/edition_profile.h"

namespace vm {

// uv's cache folder for this start. A shared one is held (platform/shared_folder.h) until
// `hold` is dropped: nobody can rename it and put another in its place while uv uses it.
struct CacheFolder {
    std::wstring path;
    platform::FileHandle hold;  // nothing for the private folder
};

// A shared "UV_CACHE" folder on DataDir's drive when usable, else DataDir\cache (with a note).
CacheFolder choose_cache_dir(const std::wstring& data_dir);

// A uv command of this start: UvExe with `arguments`, the launcher's own streams, and the
// settings of `profile`.
Command uv_command(const LauncherContext& context, const EditionProfile& profile, std::vector<std::wstring> arguments);

}  // namespace vm
