// What the remembered outcome of the last probe looks like on disk: the edition's code
// and a line feed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mirrors/edition.h"

namespace vm {

inline constexpr std::wstring_view kCacheFileName = L"net.edition";

// Lenient reading of the file's bytes: valid UTF-8 that parse_edition accepts.
std::optional<Edition> cached_edition_from(std::string_view content);

// Exactly what the file holds after a write: the code and one line feed.
std::string cache_content(Edition edition);

}  // namespace vm
