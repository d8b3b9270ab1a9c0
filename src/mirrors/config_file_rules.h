// How the user's pin of the network edition is read: the first `net` line of
// kestrune.config.toml. The file only looks like TOML; it is read line by line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "start/edition_profile.h"

namespace vm {

inline constexpr std::wstring_view kConfigFileName = L"kestrune.config.toml";

struct ConfigEdition {
    std::optional<Edition> edition;
    std::optional<std::string> warning;  // printed without the prefix when present
};

// Reads the file's whole content (any bytes): BOM dropped, invalid UTF-8 replaced, the first
// `net` line decides.
ConfigEdition parse_config_edition(std::string_view content);

}  // namespace vm
