// How kestrune.config.toml is read: the user's pin of the network edition (`net`) and a
// company's download sources. The file only looks like TOML; it is read line by line, and
// for each key the first line that assigns it counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "start/edition_profile.h"

namespace vm {

inline constexpr std::wstring_view kConfigFileName = L"kestrune.config.toml";
// How messages name the file beside the exe.
inline constexpr std::string_view kConfigFileShown = "kestrune.config.toml";

struct ConfigEdition {
    std::optional<Edition> edition;
    std::optional<std::string> warning;  // printed without the prefix when present
    bool assigned = false;               // the file has a `net` line, whatever its value
};

// Reads the file's whole content (any bytes): BOM dropped, invalid UTF-8 replaced, the first
// `net` line decides. `file` names the file in the warning.
ConfigEdition parse_config_edition(std::string_view content, std::string_view file = kConfigFileShown);

// The download sources a configuration file sets, each replacing that source for both
// editions. A URL may carry user information (`https://user:token@host/...`); messages show
// it only through redacted_url().
struct ConfiguredSources {
    std::optional<std::string> uv_mirror;      // base of <version>/<asset>, tried before the editions' bases
    std::optional<std::string> python_mirror;  // UV_PYTHON_INSTALL_MIRROR
    std::optional<std::string> index;          // UV_DEFAULT_INDEX
    std::optional<std::wstring> offline;       // an offline folder elsewhere than beside the exe
    // How messages name the files that set any of them (the machine's first).
    std::vector<std::string> files;

    bool any() const { return uv_mirror || python_mirror || index || offline; }
};

struct ConfigSourcesRead {
    ConfiguredSources sources;
    std::vector<std::string> warnings;  // one per malformed value, naming its key; printed without the prefix
};

// The keys uv_mirror (https://), python_mirror and index (https:// or file://) and offline
// (a full path of a folder: a drive's or a share's). A malformed value gives one warning and
// counts as absent.
ConfigSourcesRead parse_config_sources(std::string_view content, std::string_view file = kConfigFileShown);

// Whether a value is a URL the key takes: the scheme (either case), something after it, and
// neither white space nor a control character anywhere (they must be percent-encoded). An
// https URL names a host, and a port only in digits.
bool acceptable_url(std::string_view value, bool file_allowed);

// The machine's file wins over the one beside the exe, key by key.
ConfiguredSources merged_sources(ConfiguredSources machine, ConfiguredSources beside_exe);

}  // namespace vm
