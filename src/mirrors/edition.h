// The two network editions: their codes, labels and constant source records.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "start/edition_profile.h"

namespace vm {

// The constant profile of an edition, composed once from this launcher's build settings.
const EditionProfile& profile_of(Edition edition);
Edition other_edition(Edition edition);
std::string_view edition_code(Edition edition);

// The resolved edition's profile and the other's.
EditionProfiles profiles_for(Edition chosen);

struct ParsedEdition {
    std::optional<Edition> edition;
    std::string normalized;  // trimmed, ASCII letters lower-cased; compared with "auto", quoted in warnings
};

// Trims Unicode White_Space at both ends, lower-cases ASCII letters only, then accepts
// exactly "cn" or "en".
ParsedEdition parse_edition(std::string_view text);

}  // namespace vm
