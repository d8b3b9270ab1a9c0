// The two network editions and their constant source records.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

enum class Edition { Domestic, International };

struct EditionProfile {
    std::string label;                    // "国内" or "国际"
    std::vector<std::string> uv_mirrors;  // download bases of the uv release, tried in order
    std::string package_index;            // UV_DEFAULT_INDEX
    std::string python_mirror;            // UV_PYTHON_INSTALL_MIRROR
};

// The constant profile of an edition, composed once from this launcher's build settings.
const EditionProfile& profile_of(Edition edition);
Edition other_edition(Edition edition);
std::string_view edition_code(Edition edition);

struct ParsedEdition {
    std::optional<Edition> edition;
    std::string normalized;  // trimmed, ASCII letters lower-cased; compared with "auto", quoted in warnings
};

// Trims Unicode White_Space at both ends, lower-cases ASCII letters only, then accepts
// exactly "cn" or "en".
ParsedEdition parse_edition(std::string_view text);

// Trims the Unicode White_Space set from both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);

}  // namespace vm
