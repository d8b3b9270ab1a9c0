// The cache reader on any bytes: only valid UTF-8 that parse_edition accepts is an edition,
// and what the writer writes always reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/text.h"
#include "mirrors/edition_cache_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const auto edition = vm::cached_edition_from(content);
    if (edition && !vm::is_valid_utf8(content)) std::abort();
    if (edition != (vm::is_valid_utf8(content) ? vm::parse_edition(content).edition : std::nullopt)) std::abort();
    for (const auto e : {vm::Edition::Domestic, vm::Edition::International}) {
        if (vm::cached_edition_from(vm::cache_content(e)) != e) std::abort();
    }
    return 0;
}
