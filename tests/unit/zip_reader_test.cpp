// The ZIP reader on archives built byte by byte, in memory.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "unit/zip_builder.h"
#include "zip/zip_reader.h"

namespace vm {
namespace {

// Passed to render as the text for an OS error code; it yields only the number, so code 5 becomes
// "(os error 5)".
std::string no_os_text(std::uint32_t code) { return "(os error " + std::to_string(code) + ")"; }

std::span<const std::byte> bytes_of(const std::string& s) { return std::as_bytes(std::span(s.data(), s.size())); }

// The entry's whole data read in small pieces, or the rendered error of the first failing step.
std::string read_entry(const std::string& zip, std::size_t index, std::size_t piece = 1000) {
    MemorySource source(bytes_of(zip));
    auto archive = ZipArchive::open(source);
    // Each failing step is prefixed with "error: ", so one expected string covers open, open_entry
    // and read failures alike.
    if (!archive) return "error: " + archive.error().render(no_os_text);
    if (index >= archive->entry_count()) return "error: no such entry";
    auto entry = archive->open_entry(index);
    if (!entry) return "error: " + entry.error().render(no_os_text);
    std::string data;
    std::vector<std::byte> buffer(piece);
    // A read of 0 bytes marks the end. With piece 1, a 300000-byte entry takes 300000 reads plus
    // the final empty one.
    for (;;) {
        auto got = entry->read(buffer);
        if (!got) return "error: " + got.error().render(no_os_text);
        if (*got == 0) return data;
        data.append(reinterpret_cast<const char*>(buffer.data()), *got);
    }
}

// A fixed-seed linear congruential generator gives the same bytes on every run. About one byte in
// seven comes from the state and can be any value, and the rest are 'a' to 'd', so the data
// compresses but is not trivial.
std::string pattern(std::size_t size) {
    std::string s(size, '\0');
    std::uint32_t x = 12345;
    for (auto& c : s) {
        x = x * 1103515245 + 12345;
        c = static_cast<char>((x >> 16) % 7 == 0 ? (x >> 8) : 'a' + (x >> 24) % 4);
    }
    return s;
}

TEST(ZipReader, ReadsEntriesOfEveryForm) {
    const std::string big = pattern(3 * 1024 * 1024);
    struct Case {
        const char* what;
        test::ZipSpec spec;
        std::size_t index;
        std::string expected;
    };
    // The specs are aggregates: an entry is name, data, method, flags, zip64_extra, and a ZipSpec
    // is entries, zip64_end, comment. The 65535-byte comment is the largest its 16-bit length can
    // hold.
    const Case cases[] = {
        {"deflated", {{{"uv.exe", "hello hello hello"}}}, 0, "hello hello hello"},
        {"stored", {{{"uv.exe", "plain bytes", 0}}}, 0, "plain bytes"},
        {"empty stored", {{{"uv.exe", "", 0}}}, 0, ""},
        {"empty deflated", {{{"uv.exe", ""}}}, 0, ""},
        {"second of three", {{{"a", "1"}, {"b", "22", 0}, {"c", "333"}}}, 1, "22"},
        {"large, many input chunks", {{{"uv.exe", big}}}, 0, big},
        {"Zip64 extra field", {{{"uv.exe", "sixty-four", 8, 0, true}}}, 0, "sixty-four"},
        {"Zip64 end record", {{{"x", "1"}, {"uv.exe", "via zip64 end", 0, 0, true}}, true}, 1, "via zip64 end"},
        {"archive comment", {{{"uv.exe", "commented"}}, false, std::string(65535, 'c')}, 0, "commented"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_entry(test::build_zip(c.spec), c.index), c.expected) << c.what;
    }
    const std::string medium = pattern(300000);
    EXPECT_EQ(read_entry(test::build_zip({{{"uv.exe", medium}}}), 0, 1), medium) << "one byte at a time";
}

TEST(ZipReader, ReportsEachFaultWithItsText) {
    const std::string good = test::build_zip({{{"uv.exe", pattern(200000)}}});
    test::ZipEntrySpec garbage{"uv.exe", "data"};
    // The headers and CRC still describe "data", but the payload is 64 0xFF bytes that the reader
    // has to reject as deflate data.
    garbage.raw_payload = std::string(64, '\xff');
    test::ZipEntrySpec cut{"uv.exe", pattern(50000)};
    // Only the first 1000 bytes of a real stream are kept, so inflation runs out of input before
    // the stream ends.
    cut.raw_payload = test::deflate_raw(cut.data).substr(0, 1000);
    test::ZipEntrySpec wrong_crc{"uv.exe", "payload"};
    // The data is intact and only the stored CRC differs, so the failure can come only from the
    // checksum test after the data is read.
    wrong_crc.crc = 0x12345678;
    test::ZipEntrySpec wrong_crc_stored{"uv.exe", "payload", 0};
    wrong_crc_stored.crc = 1;
    test::ZipEntrySpec bad_local{"uv.exe", "x"};
    bad_local.bad_local_signature = true;

    struct Case {
        const char* what;
        std::string zip;
        std::string expected;
    };
    const Case cases[] = {
        {"HTML page", "<html><body>Not here</body></html>", "error: invalid Zip archive: Could not find central directory end"},
        {"empty file", "", "error: invalid Zip archive: Could not find central directory end"},
        {"cut in half", good.substr(0, good.size() / 2), "error: invalid Zip archive: Could not find central directory end"},
        {"encrypted", test::build_zip({{{"uv.exe", "x", 8, 1}}}), "error: unsupported Zip archive: Password required to decrypt file"},
        {"bzip2", test::build_zip({{{"uv.exe", "x", 12}}}), "error: unsupported Zip archive: Compression method not supported"},
        {"LZMA", test::build_zip({{{"uv.exe", "x", 14}}}), "error: unsupported Zip archive: Compression method not supported"},
        {"bad local header", test::build_zip({{bad_local}}), "error: invalid Zip archive: Invalid local file header"},
        {"garbage deflate data", test::build_zip({{garbage}}), "error: corrupt deflate stream"},
        {"deflate data cut short", test::build_zip({{cut}}), "error: corrupt deflate stream"},
        {"CRC mismatch (deflate)", test::build_zip({{wrong_crc}}), "error: Invalid checksum"},
        {"CRC mismatch (stored)", test::build_zip({{wrong_crc_stored}}), "error: Invalid checksum"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_entry(c.zip, 0), c.expected) << c.what;
}

TEST(ZipReader, RejectsInconsistentDirectories) {
    std::string zip = test::build_zip({{{"uv.exe", "x"}}});
    // With one entry and no comment, the classic end record is the last 22 bytes. end+4 is its
    // disk number, end+8 the two entry counts and end+16 the directory offset. The central header
    // for "uv.exe" is 46 + 6 = 52 bytes, so end-52 is its signature.
    const std::size_t end = zip.size() - 22;
    struct Case {
        const char* what;
        std::size_t at;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"directory offset past the end", end + 16, std::string("\xff\xff\x00\x00", 4),
         "error: invalid Zip archive: Central directory lies outside the archive"},
        {"more entries than fit", end + 8, std::string("\x09\x00\x09\x00", 4),
         "error: invalid Zip archive: Central directory is too small for its entry count"},
        {"second disk", end + 4, std::string("\x01\x00", 2), "error: unsupported Zip archive: Multi-disk archives are not supported"},
        {"directory header overwritten", end - 52, std::string("XXXX", 4),
         "error: invalid Zip archive: Invalid central directory header"},
    };
    for (const auto& c : cases) {
        std::string broken = zip;
        // Each replacement keeps the same length, so only the named field changes.
        broken.replace(c.at, c.bytes.size(), c.bytes);
        EXPECT_EQ(read_entry(broken, 0), c.expected) << c.what;
    }
}

// The first entry is left after 10 bytes of 100000; the archive must still give the second entry's
// metadata afterwards.
TEST(ZipReader, EntryCanBeDroppedBeforeItsEnd) {
    const std::string zip = test::build_zip({{{"a", pattern(100000)}, {"b", "second"}}});
    MemorySource source(bytes_of(zip));
    auto archive = ZipArchive::open(source);
    ASSERT_TRUE(archive);
    ASSERT_EQ(archive->entry_count(), 2u);
    {
        auto first = archive->open_entry(0);
        ASSERT_TRUE(first);
        std::vector<std::byte> buffer(10);
        ASSERT_TRUE(first->read(buffer));
    }
    EXPECT_EQ(archive->entry(1).name, "b");
    EXPECT_EQ(read_entry(zip, 1), "second");
}

}  // namespace
}  // namespace vm
