// The user's pin of the network edition in kestrune.config.toml beside the executable.
#pragma once

#include <optional>
#include <string>

#include "start/edition_profile.h"

namespace vm {

// The edition pinned in ExeDir\kestrune.config.toml. A file that cannot be read is silent;
// an unrecognised value prints its one warning.
std::optional<Edition> read_config_edition(const std::wstring& exe_dir);

}  // namespace vm
