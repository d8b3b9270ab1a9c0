/*
 * Parses a ZIP archive from a ZipSource: the end record is found by scanning the tail, the Zip64
 * end record replaces its values when a locator precedes it, and the central directory becomes
 * ZipEntryInfo records with Zip64 extra fields applied. ZipArchive and every entry's State keep a
 * plain pointer to the source, so the source must outlive them, and a reader points at the
 * archive's ZipEntryInfo. open_entry checks the local header and builds a State with position,
 * remaining compressed length, running CRC and, for deflate, a raw zlib stream; read pulls from it
 * and checks the CRC once data ends.
 */
#include "zip/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

namespace vm {
namespace {

// The reader's error texts.
LaunchError zip_invalid(std::string_view description) {
    return LaunchError::message("invalid Zip archive: " + std::string(description));
}
LaunchError zip_unsupported(std::string_view description) {
    return LaunchError::message("unsupported Zip archive: " + std::string(description));
}
// Source failures keep their cause with "i/o error" added as context, so they stay apart from
// format errors.
LaunchError zip_io(LaunchError cause) { return std::move(cause).context("i/o error"); }

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;

// Fixed part of each record; the variable-length name, extra and comment fields follow it.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kMaxComment = 0xFFFF;

// General-purpose flag bits: bit 0 is traditional encryption, bit 6 strong encryption; either one
// refuses the entry.
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;

// Compressed bytes read from the source per refill of inflate's input.
constexpr std::size_t kInputChunk = 64 * 1024;

// Little-endian fields of a record already in memory.
class Fields {
public:
    explicit Fields(std::span<const std::byte> bytes) : bytes_(bytes) {}
    // Low byte first: bytes 0x50 0x4b 0x05 0x06 give 0x06054b50, the end signature.
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8); }
    std::uint32_t u32(std::size_t at) const { return u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16; }
    std::uint64_t u64(std::size_t at) const { return u32(at) | static_cast<std::uint64_t>(u32(at + 4)) << 32; }

private:
    unsigned byte(std::size_t at) const { return std::to_integer<unsigned>(bytes_[at]); }
    std::span<const std::byte> bytes_;
};

// Whether [offset, offset + length) lies inside a source of `size` bytes, without overflow.
bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    // Compares length with size - offset only after offset <= size holds, so offset + length is
    // never formed and cannot wrap: offset 10, length 2^64-1, size 20 fails because 2^64-1 > 10.
    return offset <= size && length <= size - offset;
}

Result<void> read_exact(ZipSource& source, std::uint64_t offset, std::span<std::byte> buffer) {
    // The range is checked against the source's size first, so a truncated archive reports an end
    // of archive rather than an I/O error.
    if (!fits(offset, buffer.size(), source.size())) return fail(zip_invalid("Unexpected end of archive"));
    auto read = source.read_at(offset, buffer);
    if (!read) return fail(zip_io(std::move(read.error())));
    return {};
}

// Where the central directory lies and how many entries it claims, from the end record or its
// Zip64 form.
struct Directory {
    std::uint64_t entries = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// The end record lies in the last 22 bytes plus at most a 65,535-byte comment; the one
// nearest the end whose comment fits is taken.
Result<std::uint64_t> find_end_record(ZipSource& source, std::vector<std::byte>& tail) {
    const std::uint64_t size = source.size();
    if (size < kEndSize) return fail(zip_invalid("Could not find central directory end"));
    // A 100-byte archive is scanned whole; a large one only in its last 65,557 bytes.
    const std::uint64_t window = std::min<std::uint64_t>(size, kEndSize + kMaxComment);
    tail.resize(static_cast<std::size_t>(window));
    const std::uint64_t start = size - window;
    if (auto read = read_exact(source, start, tail); !read) return pass(read);
    const Fields fields(tail);
    // Scans backwards from tail.size() - 22, the last spot that still holds a whole record, down
    // to 0; testing before decrementing lets at reach 0 without unsigned wrap.
    for (std::size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
        if (fields.u32(at) != kEndSignature) continue;
        const std::uint64_t comment = fields.u16(at + 20);
        // A match counts only when its comment length (offset 20) ends within the tail: in a
        // 30-byte tail, a signature at 8 with comment length 0 ends at 30 and is taken.
        if (at + kEndSize + comment <= tail.size()) return start + at;
    }
    return fail(zip_invalid("Could not find central directory end"));
}

Result<Directory> read_directory_location(ZipSource& source) {
    std::vector<std::byte> tail;
    auto end_at = find_end_record(source, tail);
    if (!end_at) return pass(end_at);
    std::array<std::byte, kEndSize> end_bytes;
    // End record: this disk at 4, directory's disk at 6, entries on this disk at 8, total entries
    // at 10, directory size at 12, directory offset at 16.
    if (auto read = read_exact(source, *end_at, end_bytes); !read) return pass(read);
    const Fields end(end_bytes);
    Directory dir{end.u16(10), end.u32(16), end.u32(12)};
    // A nonzero disk number, or a count on this disk that differs from the total, marks a split
    // archive; it is refused only after the Zip64 record, which can also set it.
    bool multi_disk = end.u16(4) != 0 || end.u16(6) != 0 || end.u16(8) != end.u16(10);
    // The directory must end at or before the end record, or before the Zip64 record when there is
    // one.
    std::uint64_t directory_limit = *end_at;

    // A Zip64 locator right before the end record points at the Zip64 end record, whose
    // 64-bit fields replace the saturated ones.
    if (*end_at >= kZip64LocatorSize) {
        std::array<std::byte, kZip64LocatorSize> locator_bytes;
        if (auto read = read_exact(source, *end_at - kZip64LocatorSize, locator_bytes); !read) return pass(read);
        const Fields locator(locator_bytes);
        if (locator.u32(0) == kZip64LocatorSignature) {
            // Locator: disk of the Zip64 record at 4, its offset at 8, total disks at 16; more
            // than one disk means a split archive.
            if (locator.u32(4) != 0 || locator.u32(16) > 1) multi_disk = true;
            const std::uint64_t record_at = locator.u64(8);
            // The Zip64 record must lie wholly before the locator.
            if (!fits(record_at, kZip64EndSize, *end_at - kZip64LocatorSize)) return fail(zip_invalid("Invalid Zip64 end of central directory locator"));
            std::array<std::byte, kZip64EndSize> record_bytes;
            if (auto read = read_exact(source, record_at, record_bytes); !read) return pass(read);
            const Fields record(record_bytes);
            if (record.u32(0) != kZip64EndSignature) return fail(zip_invalid("Invalid Zip64 end of central directory record"));
            if (record.u32(16) != 0 || record.u32(20) != 0 || record.u64(24) != record.u64(32)) multi_disk = true;
            // Zip64 record: disk numbers at 16 and 20, entries on this disk at 24, total at 32,
            // directory size at 40, offset at 48; all three values replace the 32-bit ones,
            // saturated or not.
            dir = {record.u64(32), record.u64(48), record.u64(40)};
            directory_limit = record_at;
        }
    }
    if (multi_disk) return fail(zip_unsupported("Multi-disk archives are not supported"));
    if (!fits(dir.offset, dir.size, directory_limit)) return fail(zip_invalid("Central directory lies outside the archive"));
    // Each central header takes at least 46 bytes, so a 460-byte directory holds at most 10
    // entries; this also bounds the reserve in read_entries.
    if (dir.entries > dir.size / kCentralSize) return fail(zip_invalid("Central directory is too small for its entry count"));
    return dir;
}

// Zip64 extra field (id 1): 64-bit values for exactly the fields that are saturated, in
// this order.
Result<void> apply_zip64_extra(ZipEntryInfo& info, std::span<const std::byte> extra, bool need_usize, bool need_csize,
                               bool need_offset) {
    const Fields fields(extra);
    // Walks extra blocks as id, length, body; a block whose length runs past the field ends the
    // walk as though no blocks were left.
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const std::uint16_t id = fields.u16(at);
        const std::size_t length = fields.u16(at + 2);
        const std::size_t body = at + 4;
        if (body + length > extra.size()) break;
        if (id == 0x0001) {
            std::size_t next = body;
            const auto take = [&](std::uint64_t& value) {
                // Values are taken in the fixed order uncompressed size, compressed size, offset,
                // only for those flagged; a body too short for the next needed value fails.
                if (next + 8 > body + length) return false;
                value = fields.u64(next);
                next += 8;
                return true;
            };
            if ((need_usize && !take(info.uncompressed_size)) || (need_csize && !take(info.compressed_size)) ||
                (need_offset && !take(info.local_header_offset))) {
                return fail(zip_invalid("Invalid Zip64 extra field"));
            }
            // The first id-1 block decides; any later one is not read.
            return {};
        }
        at = body + length;
    }
    // With nothing saturated, a missing Zip64 block is accepted; with anything saturated it is an
    // error.
    if (need_usize || need_csize || need_offset) return fail(zip_invalid("Missing Zip64 extra field"));
    return {};
}

Result<std::vector<ZipEntryInfo>> read_entries(ZipSource& source, const Directory& dir) {
    std::vector<ZipEntryInfo> entries;
    // entries was bounded by size / 46 in read_directory_location, so this reservation stays
    // within the directory's size.
    entries.reserve(static_cast<std::size_t>(dir.entries));
    // No wrap: offset + size was already placed within the archive by fits().
    const std::uint64_t end = dir.offset + dir.size;
    std::uint64_t at = dir.offset;
    std::vector<std::byte> variable;
    for (std::uint64_t i = 0; i < dir.entries; ++i) {
        std::array<std::byte, kCentralSize> header_bytes;
        if (!fits(at, kCentralSize, end)) return fail(zip_invalid("Central directory entry lies outside the directory"));
        if (auto read = read_exact(source, at, header_bytes); !read) return pass(read);
        const Fields header(header_bytes);
        if (header.u32(0) != kCentralSignature) return fail(zip_invalid("Invalid central directory header"));
        const std::size_t name_length = header.u16(28);
        const std::size_t extra_length = header.u16(30);
        const std::size_t comment_length = header.u16(32);
        const std::uint64_t variable_at = at + kCentralSize;
        // Name, extra and comment must all end inside the directory; each length is at most
        // 65,535, so their sum cannot overflow.
        if (!fits(variable_at, name_length + extra_length + comment_length, end)) {
            return fail(zip_invalid("Central directory entry lies outside the directory"));
        }
        // Only name and extra are read; the comment is skipped when at advances past it.
        variable.resize(name_length + extra_length);
        if (auto read = read_exact(source, variable_at, variable); !read) return pass(read);

        ZipEntryInfo info;
        info.flags = header.u16(8);
        info.method = header.u16(10);
        info.crc32 = header.u32(16);
        info.compressed_size = header.u32(20);
        info.uncompressed_size = header.u32(24);
        // Central header: flags at 8, method at 10, CRC at 16, compressed size at 20, uncompressed
        // at 24, name, extra and comment lengths at 28, 30 and 32, local header offset at 42.
        info.local_header_offset = header.u32(42);
        info.name.assign(reinterpret_cast<const char*>(variable.data()), name_length);
        // 0xFFFFFFFF means the real value is in the Zip64 extra field: a 5 GiB entry stores it at
        // offset 24 and its 64-bit size in the extra field.
        constexpr std::uint32_t kSaturated = 0xFFFFFFFF;
        auto zip64 = apply_zip64_extra(info, std::span(variable).subspan(name_length), info.uncompressed_size == kSaturated,
                                       info.compressed_size == kSaturated, info.local_header_offset == kSaturated);
        if (!zip64) return pass(zip64);
        entries.push_back(std::move(info));
        at = variable_at + name_length + extra_length + comment_length;
    }
    return entries;
}

}  // namespace

Result<void> MemorySource::read_at(std::uint64_t offset, std::span<std::byte> buffer) {
    // Same wrap-free range test as for archive reads; an empty read at offset size succeeds.
    if (!fits(offset, buffer.size(), bytes_.size())) return fail("read past the end of the buffer");
    // The copy is skipped for an empty buffer, whose data() may be null.
    if (!buffer.empty()) std::memcpy(buffer.data(), bytes_.data() + offset, buffer.size());
    return {};
}

Result<ZipArchive> ZipArchive::open(ZipSource& source) {
    auto dir = read_directory_location(source);
    if (!dir) return pass(dir);
    auto entries = read_entries(source, *dir);
    if (!entries) return pass(entries);
    ZipArchive archive(source);
    archive.entries_ = std::move(*entries);
    return archive;
}

// Held through a unique_ptr so the z_stream keeps one address from inflateInit2 to inflateEnd
// while the reader itself is moved.
struct ZipEntryReader::State {
    ZipSource* source = nullptr;
    bool deflated = false;
    std::uint64_t next = 0;       // offset of the next compressed byte in the source
    std::uint64_t remaining = 0;  // compressed bytes not yet taken from the source
    std::uint32_t crc = 0;
    bool finished = false;
    bool inflating = false;
    bool stream_ended = false;  // compressed data left after the stream's end is ignored
    z_stream stream{};
    std::vector<std::byte> input;

    ~State() {
        // inflateEnd runs only after inflateInit2 succeeded; a failed init in open_entry leaves
        // inflating false.
        if (inflating) inflateEnd(&stream);
    }
};

Result<ZipEntryReader> ZipArchive::open_entry(std::size_t index) {
    // index is not range-checked; callers must pass one below entry_count().
    const ZipEntryInfo& info = entries_[index];
    if (info.flags & (kFlagEncrypted | kFlagStrongEncryption)) return fail(zip_unsupported("Password required to decrypt file"));
    if (info.method != kMethodStored && info.method != kMethodDeflate) return fail(zip_unsupported("Compression method not supported"));

    ZipSource& source = *source_;
    if (!fits(info.local_header_offset, kLocalSize, source.size())) return fail(zip_invalid("Invalid local file header"));
    std::array<std::byte, kLocalSize> local_bytes;
    if (auto read = read_exact(source, info.local_header_offset, local_bytes); !read) return pass(read);
    const Fields local(local_bytes);
    if (local.u32(0) != kLocalSignature) return fail(zip_invalid("Invalid local file header"));
    // Data starts after the local header's own name and extra lengths (offsets 26 and 28), which
    // may differ from the central ones: offset 0, name 8, extra 4 puts data at 42.
    const std::uint64_t data_at = info.local_header_offset + kLocalSize + local.u16(26) + local.u16(28);
    // The compressed size comes from the central directory, not the local header.
    if (!fits(data_at, info.compressed_size, source.size())) return fail(zip_invalid("Entry data extends past the end of the archive"));

    auto state = std::make_unique<ZipEntryReader::State>();
    state->source = &source;
    state->next = data_at;
    state->remaining = info.compressed_size;
    // crc32(0, nullptr, 0) gives zlib's initial CRC, 0.
    state->crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    if (info.method == kMethodDeflate) {
        state->deflated = true;
        // Raw deflate: ZIP stores no zlib header.
        if (inflateInit2(&state->stream, -MAX_WBITS) != Z_OK) return fail("zlib could not be initialised");
        state->inflating = true;
        // Stored entries need no input buffer: they are read straight into the caller's buffer.
        state->input.resize(kInputChunk);
    }
    return ZipEntryReader(info, std::move(state));
}

ZipEntryReader::ZipEntryReader(const ZipEntryInfo& info, std::unique_ptr<State> state) : info_(&info), state_(std::move(state)) {}
ZipEntryReader::ZipEntryReader(ZipEntryReader&&) noexcept = default;
ZipEntryReader& ZipEntryReader::operator=(ZipEntryReader&&) noexcept = default;
ZipEntryReader::~ZipEntryReader() = default;

Result<std::size_t> ZipEntryReader::read(std::span<std::byte> buffer) {
    State& s = *state_;
    // Marks the entry finished and compares the CRC; every later call repeats the comparison, so a
    // mismatch keeps failing and a match keeps returning 0.
    const auto at_end = [&]() -> Result<std::size_t> {
        s.finished = true;
        if (s.crc != info_->crc32) return fail("Invalid checksum");
        return 0;
    };
    // An empty buffer returns 0 without touching state unless already finished, so only 0 from a
    // non-empty buffer means the end.
    if (s.finished || buffer.empty()) return s.finished ? at_end() : Result<std::size_t>(0);

    std::size_t produced = 0;
    if (!s.deflated) {
        if (s.remaining == 0) return at_end();
        // Also capped at uInt's maximum, because the same count goes to crc32 as a uInt.
        produced = static_cast<std::size_t>(
            std::min<std::uint64_t>({buffer.size(), s.remaining, std::numeric_limits<uInt>::max()}));
        if (auto read = s.source->read_at(s.next, buffer.first(produced)); !read) return fail(zip_io(std::move(read.error())));
        s.next += produced;
        s.remaining -= produced;
    } else {
        if (s.stream_ended) return at_end();
        const std::size_t want = std::min<std::size_t>(buffer.size(), std::numeric_limits<uInt>::max());
        s.stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        s.stream.avail_out = static_cast<uInt>(want);
        bool stream_end = false;
        // Loops until the caller's buffer is full or the stream ends; input is refilled only when
        // zlib has taken all of it and compressed bytes remain.
        while (s.stream.avail_out > 0) {
            if (s.stream.avail_in == 0 && s.remaining > 0) {
                const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(s.input.size(), s.remaining));
                if (auto read = s.source->read_at(s.next, std::span(s.input).first(chunk)); !read) {
                    return fail(zip_io(std::move(read.error())));
                }
                s.next += chunk;
                s.remaining -= chunk;
                s.stream.next_in = reinterpret_cast<Bytef*>(s.input.data());
                s.stream.avail_in = static_cast<uInt>(chunk);
            }
            const int rc = inflate(&s.stream, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                stream_end = true;
                break;
            }
            // Z_BUF_ERROR here means the compressed data ran out before the stream ended.
            if (rc != Z_OK) return fail("corrupt deflate stream");
        }
        // With want 4096 and 1000 bytes of space left, produced is 3096.
        produced = want - s.stream.avail_out;
        // Once ended, the next call goes straight to at_end; any input or remaining bytes are
        // ignored.
        if (stream_end) s.stream_ended = true;
        // Nothing produced here means the stream ended at the previous call's boundary.
        if (produced == 0) return at_end();
    }
    // The CRC covers exactly the bytes handed out, in order, for both methods, and is compared
    // with the central directory's value.
    s.crc = static_cast<std::uint32_t>(crc32(s.crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(produced)));
    return produced;
}

}  // namespace vm
