// The fingerprint index's format and the decision when it may stand for a listing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sources/source_index_rules.h"
#include "sources/source_stamp.h"

namespace vm {
namespace {

constexpr std::uint64_t kDay = 24ull * 3600 * 10'000'000;
constexpr std::uint64_t kLong = 13'300'000'000'000'000'000ull;  // a file time in 2022
constexpr std::uint64_t kSpan = 3'000'000;                     // 0.3 s from listing to index

SourceFile file(std::wstring relative, std::uint64_t size, std::uint64_t write = kLong, std::uint64_t change = kLong + 7) {
    SourceFile f;
    f.relative = std::move(relative);
    f.facts = {size, write, change, false};
    return f;
}

const std::wstring kAppDir = L"\\\\?\\C:\\Vellumorph\\apps\\vellumorph";

// Two files listed long before an index written now.
std::vector<SourceFile> listing() { return {file(L"pkg\\a.py", 10), file(L"z.py", 0)}; }
StoredIndex stored_for(const std::vector<SourceFile>& files, std::uint64_t written = kLong + kDay) {
    return {index_of(kAppDir, 0x1234, kSpan, files), written};
}

// The bytes of a whole index with a valid checksum, from its body.
std::string sealed(std::string body) {
    SourceHasher sum;
    sum.feed(body);
    for (int i = 0; i < 8; ++i) body += static_cast<char>(sum.value() >> (8 * i));
    return body;
}

TEST(SourceIndex, ReadsBackWhatItWrites) {
    const std::wstring odd = std::wstring(L"n") + static_cast<wchar_t>(0xDC00) + L".py";
    const SourceIndex cases[] = {
        {},
        {kAppDir, 0xCBF29CE484222325ull, 0, {}},
        {kAppDir + L"\u6570\u636e", ~0ull, ~0ull,
         {{L"a\\b.py", 0, 0, 0}, {odd, ~0ull, 1, 2}, {L"\u957f\u8def\u5f84.py", 5, kLong, kLong + 1}}},
    };
    for (const auto& index : cases) {
        const auto read = parse_index(index_bytes(index));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, index);
    }
}

TEST(SourceIndex, AnythingButAWholeIndexOfThisFormatIsNone) {
    const std::string bytes = index_bytes(index_of(kAppDir, 0x1234, kSpan, listing()));
    for (std::size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(parse_index(bytes.substr(0, n))) << "truncated to " << n;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::string flipped = bytes;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x01);
        EXPECT_FALSE(parse_index(flipped)) << "byte " << i;
    }
    EXPECT_FALSE(parse_index(bytes + '\0'));
    EXPECT_FALSE(parse_index(std::string(64, '\0')));
    EXPECT_FALSE(parse_index("garbage that is not an index at all"));

    // Checksums that hold over bodies that do not: another version (the earlier one may hold
    // hard-linked files, the next is unknown), a count or a name beyond the end, bytes left
    // over.
    const std::string body = bytes.substr(0, bytes.size() - 8);
    for (const char version : {'\x01', '\x03'}) {
        std::string other_version = body;
        other_version[8] = version;
        EXPECT_FALSE(parse_index(sealed(other_version))) << int{version};
    }
    std::string other_magic = body;
    other_magic[0] = 'W';
    EXPECT_FALSE(parse_index(sealed(other_magic)));
    EXPECT_TRUE(parse_index(sealed(body)));
    EXPECT_FALSE(parse_index(sealed(body + "x")));
    EXPECT_FALSE(parse_index(sealed(body.substr(0, body.size() - 1))));
    // The count of files sits after the magic, version, AppDir, hash and span.
    std::string many = body;
    const std::size_t count_at = 8 + 4 + 4 + 2 * kAppDir.size() + 8 + 8;
    many[count_at + 3] = '\x7f';
    EXPECT_FALSE(parse_index(sealed(many)));
    std::string long_name = body;
    long_name[12 + 3] = '\x7f';  // AppDir's length
    EXPECT_FALSE(parse_index(sealed(long_name)));
}

TEST(SourceIndex, VouchesOnlyForTheSameFilesBeyondDoubt) {
    const auto base = listing();
    const StoredIndex stored = stored_for(base);
    // Not older than the listing less one time step: the index's time, less its span and 2 s.
    const std::uint64_t racy = stored.written - kSpan - kTimeStep;
    struct Case {
        const char* what;
        std::function<void(std::vector<SourceFile>&)> change;
        bool vouched;
    };
    const Case kCases[] = {
        {"the same", [](auto&) {}, true},
        {"write time just older than the racy window", [&](auto& f) { f[0].facts.last_write_time = racy - 1; }, true},
        {"a file added", [](auto& f) { f.push_back(file(L"zz.py", 1)); }, false},
        {"a file removed", [](auto& f) { f.pop_back(); }, false},
        {"a file renamed", [](auto& f) { f[1].relative = L"y.py"; }, false},
        {"a name's case", [](auto& f) { f[1].relative = L"Z.py"; }, false},
        {"size", [](auto& f) { f[0].facts.size = 11; }, false},
        {"write time", [](auto& f) { f[0].facts.last_write_time += 1; }, false},
        {"change time alone (content changed, write time put back)", [](auto& f) { f[0].facts.change_time += 1; }, false},
        {"behind a link", [](auto& f) { f[1].facts.is_reparse_point = true; }, false},
    };
    for (const auto& c : kCases) {
        auto now = base;
        c.change(now);
        // A write time moved in the first case must be in the index too, or it differs anyway.
        const StoredIndex index = std::string_view(c.what).starts_with("write time just") ? stored_for(now) : stored;
        EXPECT_EQ(vouched_hash(index, kAppDir, now).has_value(), c.vouched) << c.what;
    }
    EXPECT_EQ(vouched_hash(stored, kAppDir, base), 0x1234u);
    EXPECT_FALSE(vouched_hash(stored, kAppDir + L"2", base)) << "another AppDir";
    EXPECT_FALSE(vouched_hash(stored, L"\\\\?\\C:\\vellumorph\\apps\\vellumorph", base)) << "AppDir's case";

    // Times as the index holds them, but in doubt.
    struct Doubt {
        const char* what;
        std::uint64_t write, change;
    };
    const Doubt kDoubts[] = {
        {"write time at the racy bound", racy, kLong},
        {"write time after the index", stored.written + 1, kLong},
        {"change time at the racy bound", kLong, racy},
        {"change time in the future", kLong, stored.written + kDay},
        {"no change time (FAT, exFAT)", kLong, 0},
    };
    for (const auto& d : kDoubts) {
        auto now = base;
        now[0].facts.last_write_time = d.write;
        now[0].facts.change_time = d.change;
        EXPECT_FALSE(vouched_hash(stored_for(now), kAppDir, now)) << d.what;
    }
    // An index whose own time leaves no room for the window: everything is racy.
    EXPECT_FALSE(vouched_hash(stored_for(base, kSpan + kTimeStep - 1), kAppDir, base));
    EXPECT_FALSE(vouched_hash(stored_for(base, 0), kAppDir, base));
    // No files: only AppDir must match.
    EXPECT_EQ(vouched_hash(stored_for({}), kAppDir, std::vector<SourceFile>{}), 0x1234u);
}

TEST(SourceIndex, WrittenWhenMissingDifferentOrRacy) {
    const auto base = listing();
    const StoredIndex stored = stored_for(base);
    SourceIndex same = index_of(kAppDir, 0x1234, kSpan * 5, base);  // only the span differs
    EXPECT_FALSE(worth_writing(same, stored));
    EXPECT_TRUE(worth_writing(same, std::nullopt));
    EXPECT_TRUE(worth_writing(index_of(kAppDir, 0x1235, kSpan, base), stored));
    EXPECT_TRUE(worth_writing(index_of(kAppDir + L"2", 0x1234, kSpan, base), stored));
    const std::vector<SourceFile> fewer = {file(L"z.py", 0)};
    EXPECT_TRUE(worth_writing(index_of(kAppDir, 0x1234, kSpan, fewer), stored));
    // The same files, racy for the stored index: a later time settles them.
    auto fresh = base;
    fresh[1].facts.change_time = stored.written - kSpan;
    EXPECT_TRUE(worth_writing(index_of(kAppDir, 0x1234, kSpan, fresh), stored_for(fresh)));
    // Never vouched for whatever the time (no change time): writing again changes nothing.
    fresh = base;
    fresh[1].facts.change_time = 0;
    EXPECT_FALSE(worth_writing(index_of(kAppDir, 0x1234, kSpan, fresh), stored_for(fresh)));
}

}  // namespace
}  // namespace vm
