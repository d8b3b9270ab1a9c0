// The ZIP reader on arbitrary bytes: every entry opened and read to its end or its error,
// never a crash, a hang or a read outside the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "uv/uv_extract_rules.h"
#include "zip/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vm::MemorySource source(std::as_bytes(std::span(data, size)));
    auto archive = vm::ZipArchive::open(source);
    if (!archive) return 0;
    std::vector<std::byte> buffer(4096);
    for (std::size_t i = 0; i < archive->entry_count() && i < 64; ++i) {
        auto entry = archive->open_entry(i);
        if (!entry) continue;
        (void)vm::names_uv_exe(entry->info().name);
        // Bounded: a tiny input can inflate to a lot.
        for (int reads = 0; reads < 4096; ++reads) {
            auto got = entry->read(buffer);
            if (!got || *got == 0) break;
        }
    }
    return 0;
}
