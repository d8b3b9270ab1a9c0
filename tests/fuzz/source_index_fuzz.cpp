// The fingerprint index parser on arbitrary bytes, as they are and sealed with a valid
// checksum (so that the fields behind it are reached): never out of bounds, and whatever it
// accepts writes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sources/source_index_rules.h"
#include "sources/source_stamp.h"

namespace {

void check(std::string_view bytes) {
    if (const auto index = vm::parse_index(bytes)) {
        if (vm::index_bytes(*index) != bytes) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check(bytes);
    std::string sealed(bytes);
    vm::SourceHasher sum;
    sum.feed(bytes);
    for (int i = 0; i < 8; ++i) sealed += static_cast<char>(sum.value() >> (8 * i));
    check(sealed);
    return 0;
}
