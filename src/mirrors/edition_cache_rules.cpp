#include "mirrors/edition_cache_rules.h"

#include "base/text.h"

namespace vm {

std::optional<Edition> cached_edition_from(std::string_view content) {
    // A damaged file is not repaired into something it never said.
    if (!is_valid_utf8(content)) return std::nullopt;
    return parse_edition(content).edition;
}

std::string cache_content(Edition edition) {
    std::string content(edition_code(edition));
    content += '\n';
    return content;
}

}  // namespace vm
