// A ZIP archive reader on zlib: the central directory (plain and Zip64), each entry's local
// header, stored and deflated data, and the CRC-32 check at the end of an entry's data.
// Entries are read as streams; nothing holds an entry's data whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "zip/zip_source.h"

namespace vm {

struct ZipEntryInfo {
    std::string name;  // the stored bytes of the name, unchanged
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
};

class ZipEntryReader;

class ZipArchive {
public:
    // Reads the end record (and its Zip64 form) and the whole central directory.
    static Result<ZipArchive> open(ZipSource& source);

    std::size_t entry_count() const { return entries_.size(); }
    const ZipEntryInfo& entry(std::size_t index) const { return entries_[index]; }

    // Checks the entry's local header and readies its data for reading. Encrypted entries
    // and methods other than stored and deflate are refused here.
    Result<ZipEntryReader> open_entry(std::size_t index);

private:
    explicit ZipArchive(ZipSource& source) : source_(&source) {}
    ZipSource* source_;
    std::vector<ZipEntryInfo> entries_;
};

class ZipEntryReader {
public:
    ZipEntryReader(ZipEntryReader&&) noexcept;
    ZipEntryReader& operator=(ZipEntryReader&&) noexcept;
    ~ZipEntryReader();

    const ZipEntryInfo& info() const { return *info_; }

    // Fills up to buffer.size() bytes of uncompressed data; 0 once the data has ended and
    // its CRC-32 matched.
    Result<std::size_t> read(std::span<std::byte> buffer);

private:
    friend class ZipArchive;
    struct State;
    ZipEntryReader(const ZipEntryInfo& info, std::unique_ptr<State> state);
    const ZipEntryInfo* info_;
    std::unique_ptr<State> state_;
};

}  // namespace vm
