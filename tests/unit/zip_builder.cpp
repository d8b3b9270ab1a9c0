/*
 * Assembles ZIP archives byte by byte in memory for tests. Each entry's local header and payload
 * go straight into the output, while its central-directory header is collected in a separate
 * string that is appended after the last entry and followed by the end records. The little-endian
 * helpers put16, put32 and put64 write every multi-byte field. deflate_raw makes the method 8 data
 * with zlib, and crc_of computes the CRC-32 written into both headers. Fields of the spec let a
 * test force Zip64 fields, a given CRC, an arbitrary payload or a wrong local signature.
 */
#include "unit/zip_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace vm::test {
namespace {

// Writes the low byte first, as ZIP requires. Bits above 16 are dropped, so callers can pass
// 32-bit values such as 0xFFFF.
void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// The low 32 bits come first, keeping the whole 8-byte value little-endian.
void put64(std::string& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace

std::string deflate_raw(const std::string& data) {
    z_stream z{};
    // The negative window bits give raw deflate with no zlib header or trailer, which is what ZIP
    // method 8 stores.
    if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
    // deflateBound plus slack lets the single Z_FINISH call below finish the stream. A smaller
    // buffer would leave it short of Z_STREAM_END and throw.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::uint32_t crc_of(const std::string& data) {
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string build_zip(const ZipSpec& spec) {
    std::string out = spec.prefix;
    std::string central;
    for (const auto& e : spec.entries) {
        // raw_payload wins over everything. Method 8 deflates the data, and any other method, such
        // as 12 or 14, stores the data unchanged under that method number.
        const std::string payload = e.raw_payload ? *e.raw_payload : (e.method == 8 ? deflate_raw(e.data) : e.data);
        // The CRC is always taken over the uncompressed data, never the payload, so a replaced
        // payload still carries the CRC of data.
        const std::uint32_t crc = e.crc.value_or(crc_of(e.data));
        // Measured before the header is written and counted from the start of the output, prefix
        // included.
        const std::uint64_t offset = out.size();
        std::string zip64;
        // Extra-field id 1 with 24 bytes of data: three 8-byte values for uncompressed size,
        // compressed size and local-header offset.
        if (e.zip64_extra) {
            put16(zip64, 1);
            put16(zip64, 24);
            put64(zip64, e.data.size());
            put64(zip64, payload.size());
            put64(zip64, offset);
        }
        // 0xFFFFFFFF in the 32-bit field tells a reader to take the value from the Zip64 extra
        // field.
        const std::uint32_t small_usize = e.zip64_extra ? 0xFFFFFFFF : static_cast<std::uint32_t>(e.data.size());
        const std::uint32_t small_csize = e.zip64_extra ? 0xFFFFFFFF : static_cast<std::uint32_t>(payload.size());

        put32(out, e.bad_local_signature ? 0x04034b51 : 0x04034b50);
        // Version needed is 45 for Zip64 entries and 20 otherwise.
        put16(out, e.zip64_extra ? 45 : 20);
        put16(out, e.flags);
        put16(out, e.method);
        put32(out, 0);  // time, date
        put32(out, crc);
        put32(out, small_csize);
        put32(out, small_usize);
        put16(out, static_cast<std::uint32_t>(e.name.size()));
        put16(out, static_cast<std::uint32_t>(zip64.size()));
        out += e.name;
        out += zip64;
        out += payload;

        // The central header repeats the local fields and adds the version made by, comment
        // length, disk, attributes and offset.
        put32(central, 0x02014b50);
        put16(central, 45);
        put16(central, e.zip64_extra ? 45 : 20);
        put16(central, e.flags);
        put16(central, e.method);
        put32(central, 0);
        put32(central, crc);
        put32(central, small_csize);
        put32(central, small_usize);
        put16(central, static_cast<std::uint32_t>(e.name.size()));
        put16(central, static_cast<std::uint32_t>(zip64.size()));
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, 0);  // external attributes
        put32(central, e.zip64_extra ? 0xFFFFFFFF : static_cast<std::uint32_t>(offset));
        central += e.name;
        central += zip64;
    }
    // The central directory starts right after the last local entry.
    const std::uint64_t central_at = out.size();
    out += central;
    const std::uint64_t count = spec.entries.size();
    // The Zip64 end record's size field, 44, excludes its own signature and size. The locator that
    // follows points back at record_at and gives one disk in total.
    if (spec.zip64_end) {
        const std::uint64_t record_at = out.size();
        put32(out, 0x06064b50);
        put64(out, 44);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, count);
        put64(out, count);
        put64(out, central.size());
        put64(out, central_at);
        put32(out, 0x07064b50);
        put32(out, 0);
        put64(out, record_at);
        put32(out, 1);
    }
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // Without zip64_end the count and sizes are truncated to 16 and 32 bits.
    put16(out, spec.zip64_end ? 0xFFFF : static_cast<std::uint32_t>(count));
    put16(out, spec.zip64_end ? 0xFFFF : static_cast<std::uint32_t>(count));
    put32(out, spec.zip64_end ? 0xFFFFFFFF : static_cast<std::uint32_t>(central.size()));
    put32(out, spec.zip64_end ? 0xFFFFFFFF : static_cast<std::uint32_t>(central_at));
    // The archive comment length comes last and is followed by the comment bytes.
    put16(out, static_cast<std::uint32_t>(spec.comment.size()));
    out += spec.comment;
    return out;
}

}  // namespace vm::test
