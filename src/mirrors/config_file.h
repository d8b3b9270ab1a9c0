// The user's pin of the network edition: the first `net` line of kestrune.config.toml
// beside the executable. The file only looks like TOML; it is read line by line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mirrors/edition.h"

namespace vm {

inline constexpr std::wstring_view kConfigFileName = L"kestrune.config.toml";

struct ConfigEdition {
    std::optional<Edition> edition;
    std::optional<std::string> warning;  // printed without the prefix when present
};

// Reads the file's whole content (any bytes): BOM dropped, invalid UTF-8 replaced, the first
// `net` line decides.
ConfigEdition parse_config_edition(std::string_view content);

// The edition pinned in ExeDir\kestrune.config.toml. A file that cannot be read is silent;
// an unrecognised value prints its one warning.
std::optional<Edition> read_config_edition(const std::wstring& exe_dir);

}  // namespace vm
