// Builds ZIP archives in memory with exactly the features a test asks for: Zip64 records,
// encryption flags, other methods, wrong CRCs, broken local headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vm::test {

struct ZipEntrySpec {
    std::string name;
    std::string data;
    std::uint16_t method = 8;  // 0 stored, 8 deflate; others are stored as given
    std::uint16_t flags = 0;
    bool zip64_extra = false;                 // sizes and offset only in the Zip64 extra field
    std::optional<std::uint32_t> crc;         // instead of the real CRC-32
    std::optional<std::string> raw_payload;   // instead of the compressed data
    bool bad_local_signature = false;
};

struct ZipSpec {
    std::vector<ZipEntrySpec> entries;
    bool zip64_end = false;  // Zip64 end record and locator, classic end record saturated
    std::string comment;
    std::string prefix;      // bytes before the first entry (offsets are then absolute)
};

std::string build_zip(const ZipSpec& spec);

std::string deflate_raw(const std::string& data);
std::uint32_t crc_of(const std::string& data);

}  // namespace vm::test
