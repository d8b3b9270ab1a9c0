// parse_edition on any bytes: the normalized text is a fixed point, and an edition is named
// exactly by "cn" or "en".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mirrors/edition.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vm::ParsedEdition parsed = vm::parse_edition(text);
    if (parsed.normalized.size() > text.size()) std::abort();
    if (vm::parse_edition(parsed.normalized).normalized != parsed.normalized) std::abort();
    const bool named = parsed.normalized == "cn" || parsed.normalized == "en";
    if (parsed.edition.has_value() != named) std::abort();
    if (parsed.edition && vm::edition_code(*parsed.edition) != parsed.normalized) std::abort();
    return 0;
}
