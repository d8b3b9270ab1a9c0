/*
 * Writes the fingerprint index as checksummed little-endian bytes and parses it back, refusing any
 * other version and any truncated, padded or altered file. It also decides whether a stored index
 * vouches for a fresh listing. A file time is trusted only when it lies far enough before the
 * index file's own write time (is_racy). worth_writing applies the same rule to decide whether
 * writing again gains anything.
 */
#include "sources/source_index_rules.h"

#include <algorithm>

namespace vm {
namespace {

// "VMSRCIDX" and a version: an index of another format is no index. A change to what the
// fingerprint covers or how it hashes, or to what an index may hold, needs a new version.
// Version 2 never holds a file that had a second name when it was written; version 1 may.
constexpr std::string_view kMagic = "VMSRCIDX";
constexpr std::uint32_t kVersion = 2;

void put(std::string& out, std::uint64_t value, int width) {
    char bytes[8];
    // Lowest byte first: 0x01020304 at width 4 becomes 04 03 02 01.
    for (int i = 0; i < width; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
    out.append(bytes, static_cast<std::size_t>(width));
}
void put_u32(std::string& out, std::uint32_t value) { put(out, value, 4); }
void put_u64(std::string& out, std::uint64_t value) { put(out, value, 8); }
// UTF-16 code units as they are, ill-formed ones too: names are compared exactly.
void put_units(std::string& out, std::wstring_view units) {
    put_u32(out, static_cast<std::uint32_t>(units.size()));
    std::size_t at = out.size();
    // Each unit takes two bytes, low then high, after its count as a u32.
    out.resize(at + 2 * units.size());
    for (const wchar_t unit : units) {
        out[at++] = static_cast<char>(unit & 0xFF);
        out[at++] = static_cast<char>((unit >> 8) & 0xFF);
    }
}

std::uint64_t checksum(std::string_view bytes) {
    SourceHasher hasher;
    hasher.feed(bytes);
    return hasher.value();
}

// Reads little-endian fields; any read past the end makes the whole parse fail.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    bool u32(std::uint32_t& value) { return number(value, 4); }
    bool u64(std::uint64_t& value) { return number(value, 8); }
    bool units(std::wstring& text) {
        std::uint32_t count = 0;
        // A count above half the bytes left is refused before the resize, which also makes every
        // two-byte read in the loop succeed.
        if (!u32(count) || count > left() / 2) return false;
        text.resize(count);
        for (auto& unit : text) {
            std::uint32_t value = 0;
            number(value, 2);
            unit = static_cast<wchar_t>(value);
        }
        return true;
    }
    bool literal(std::string_view expected) {
        if (bytes_.substr(at_, expected.size()) != expected) return false;
        at_ += expected.size();
        return true;
    }
    std::size_t left() const { return bytes_.size() - at_; }
    std::size_t at() const { return at_; }

private:
    template <class T>
    bool number(T& value, std::size_t width) {
        if (left() < width) return false;
        value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            value |= static_cast<T>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
        }
        at_ += width;
        return true;
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
};

// The smallest record of a file: an empty name and three numbers.
constexpr std::size_t kSmallestFile = 4 + 3 * 8;

// The span is left out: an index that differs from the stored one only in its span is not by
// itself worth writing.
bool same_sources(const SourceIndex& a, const SourceIndex& b) {
    return a.app_dir == b.app_dir && a.source_hash == b.source_hash && a.files == b.files;
}

}  // namespace

SourceIndex index_of(std::wstring_view app_dir, std::uint64_t source_hash, std::uint64_t span,
                     std::span<const SourceFile> files) {
    SourceIndex index{std::wstring(app_dir), source_hash, span, {}};
    index.files.reserve(files.size());
    for (const auto& file : files) {
        // Only the name and the three compared facts are kept; the reparse flag is not, since a
        // reparse point never vouches anyway.
        index.files.push_back({file.relative, file.facts.size, file.facts.last_write_time, file.facts.change_time});
    }
    return index;
}

std::string index_bytes(const SourceIndex& index) {
    std::string out(kMagic);
    put_u32(out, kVersion);
    put_units(out, index.app_dir);
    put_u64(out, index.source_hash);
    put_u64(out, index.span);
    put_u32(out, static_cast<std::uint32_t>(index.files.size()));
    for (const auto& file : index.files) {
        put_units(out, file.relative);
        put_u64(out, file.size);
        put_u64(out, file.last_write_time);
        put_u64(out, file.change_time);
    }
    // The checksum covers everything before it, magic and version included, and forms the last
    // eight bytes.
    put_u64(out, checksum(out));
    return out;
}

std::optional<SourceIndex> parse_index(std::string_view bytes) {
    if (bytes.size() < 8) return std::nullopt;
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    // The checksum is checked before any field is read, so a torn or edited file is refused as a
    // whole.
    Reader sum(bytes.substr(body.size()));
    std::uint64_t stored_sum = 0;
    if (!sum.u64(stored_sum) || stored_sum != checksum(body)) return std::nullopt;

    Reader in(body);
    SourceIndex index;
    std::uint32_t version = 0, count = 0;
    if (!in.literal(kMagic) || !in.u32(version) || version != kVersion) return std::nullopt;
    if (!in.units(index.app_dir) || !in.u64(index.source_hash) || !in.u64(index.span) || !in.u32(count)) return std::nullopt;
    // Each file record takes at least 28 bytes, so a count that cannot fit in the bytes left is
    // refused before the vector is resized.
    if (count > in.left() / kSmallestFile) return std::nullopt;
    index.files.resize(count);
    for (auto& file : index.files) {
        if (!in.units(file.relative) || !in.u64(file.size) || !in.u64(file.last_write_time) || !in.u64(file.change_time)) {
            return std::nullopt;
        }
    }
    if (in.left() != 0) return std::nullopt;
    return index;
}

bool is_racy(std::uint64_t time, const StoredIndex& stored) {
    // Racy means at or after written minus (span + kTimeStep); with a span of 30, any time in the
    // last 30 + kTimeStep ticks before the write is not trusted. A sum that wrapped, or a write
    // time smaller than the margin, leaves nothing to compare with.
    const std::uint64_t margin = stored.index.span + kTimeStep;
    if (margin < kTimeStep || stored.written < margin) return true;  // no earlier time to compare with
    return time >= stored.written - margin;
}

bool vouches_for(const IndexedFile& indexed, const FileFacts& listed, const StoredIndex& stored) {
    // A reparse point, or a change time of zero, never vouches; otherwise the size and both times
    // must equal the index's, and neither time may be racy.
    return !listed.is_reparse_point && listed.change_time != 0 && listed.size == indexed.size &&
           listed.last_write_time == indexed.last_write_time && listed.change_time == indexed.change_time &&
           !is_racy(listed.last_write_time, stored) && !is_racy(listed.change_time, stored);
}

std::optional<std::uint64_t> vouched_hash(const StoredIndex& stored, std::wstring_view app_dir,
                                          std::span<const SourceFile> files) {
    const SourceIndex& index = stored.index;
    // Files are matched by position, so the listing must give the same names in the same order as
    // when the index was written.
    if (index.app_dir != app_dir || index.files.size() != files.size()) return std::nullopt;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (index.files[i].relative != files[i].relative || !vouches_for(index.files[i], files[i].facts, stored)) {
            return std::nullopt;
        }
    }
    return index.source_hash;
}

bool worth_writing(const SourceIndex& fresh, const std::optional<StoredIndex>& stored) {
    if (!stored || !same_sources(fresh, stored->index)) return true;
    // With identical sources, a racy time means this index can never vouch for that file; writing
    // again gives the index file a later time that may leave the file outside the window.
    return std::any_of(fresh.files.begin(), fresh.files.end(), [&](const IndexedFile& file) {
        return is_racy(file.last_write_time, *stored) || is_racy(file.change_time, *stored);
    });
}

}  // namespace vm
