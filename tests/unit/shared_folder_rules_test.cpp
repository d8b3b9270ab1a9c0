// Whether an existing shared cache folder may be used, decided from its owner and access list
// written as the system's descriptor text; and the reader of the descriptor's binary form.
#include <gtest/gtest.h>

#include <string>

#include "platform/shared_folder_rules.h"
#include "unit/sddl_reader.h"
#include "unit/shared_folder_cases.h"

namespace vm {
namespace {

using platform::AccessEntry;
using platform::EntryKind;
using platform::FolderSecurity;

TEST(SharedFolderTrust, DecidedByOwnerAndAccessList) {
    for (const auto& c : test::kSharedFolderCases) {
        const FolderSecurity security = test::read_sddl(test::with_user(c.sddl));
        EXPECT_EQ(platform::only_trusted_may_change(security, test::kUser), c.trusted) << c.why << ": " << c.sddl;
    }
}

TEST(SharedFolderTrust, NobodyIsTrustedWithoutAKnownCurrentUser) {
    EXPECT_FALSE(platform::only_trusted_may_change(test::read_sddl("O:SYD:"), ""));
    // An entry that names no single account is never the current user's.
    const FolderSecurity compound{"S-1-5-18", std::vector<AccessEntry>{{EntryKind::allow, 0, 0x2, ""}}};
    EXPECT_FALSE(platform::only_trusted_may_change(compound, test::kUser));
}

TEST(SecurityDescriptor, SidsInTheirTextForm) {
    for (const std::string text : {"S-1-5-18", "S-1-5-32-544", "S-1-1-0", "S-1-5-21-0-0-0-1000", "S-1-0-0",
                                   "S-1-5-21-4294967295-1-2-3", "S-1-16-12288", "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"}) {
        EXPECT_EQ(platform::sid_text(test::sid_bytes(text)), text);
    }
    // An identifier authority of 2^32 and more is written in hexadecimal, as the system does.
    EXPECT_EQ(platform::sid_text(test::sid_bytes("S-1-0x123456789ABC-7")), "S-1-0x123456789ABC-7");
    EXPECT_EQ(platform::sid_text(test::sid_bytes("S-1-4294967295")), "S-1-4294967295");

    std::vector<std::byte> sid = test::sid_bytes("S-1-5-21-1-2-3");
    for (std::size_t n = 0; n < sid.size(); ++n) EXPECT_FALSE(platform::sid_text(std::span(sid).first(n))) << n;
    sid.push_back(std::byte{0xAB});  // what follows a SID is not part of it
    EXPECT_EQ(platform::sid_text(sid), "S-1-5-21-1-2-3");
    sid[0] = std::byte{2};
    EXPECT_FALSE(platform::sid_text(sid)) << "revision";
    sid[0] = std::byte{1};
    sid[1] = std::byte{16};
    EXPECT_FALSE(platform::sid_text(sid)) << "more sub-authorities than a SID may have";
}

TEST(SecurityDescriptor, ReadsBackWhatWasWritten) {
    for (const auto& c : test::kSharedFolderCases) {
        const FolderSecurity security = test::read_sddl(test::with_user(c.sddl));
        EXPECT_EQ(platform::read_security_descriptor(test::descriptor_bytes(security)), security) << c.sddl;
    }
}

TEST(SecurityDescriptor, EntriesOfOtherKindsAreKeptButNotRead) {
    // An audit entry where an access list holds none: kept as "other", its rights unread.
    FolderSecurity security = test::read_sddl("O:SYD:(A;;FA;;;BA)");
    security.access->push_back({EntryKind::other, 0, 0x2, "S-1-1-0"});
    const auto read = platform::read_security_descriptor(test::descriptor_bytes(security));
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->access->size(), 2u);
    EXPECT_EQ(read->access->at(1), (AccessEntry{EntryKind::other, 0, 0, ""}));
    EXPECT_TRUE(platform::only_trusted_may_change(*read, test::kUser));
}

// Entries of the kinds that carry more than a mask and a SID, laid out by hand: object
// entries (GUIDs before the SID, as their flags announce), callback entries (data after it),
// a compound entry (a server and a client, no single account).
TEST(SecurityDescriptor, EntriesWithMoreThanASid) {
    std::vector<std::byte> bytes = test::descriptor_bytes(test::read_sddl("O:SYD:"));
    const std::size_t list = static_cast<std::size_t>(bytes[16]);
    std::uint16_t count = 0;
    const auto add = [&](std::uint8_t type, std::uint8_t flags, std::uint32_t mask, std::vector<std::byte> middle, std::string_view sid,
                         std::size_t after) {
        std::vector<std::byte> entry(8);
        entry[0] = std::byte{type};
        entry[1] = std::byte{flags};
        for (int i = 0; i < 4; ++i) entry[4 + static_cast<std::size_t>(i)] = static_cast<std::byte>(mask >> (8 * i));
        entry.insert(entry.end(), middle.begin(), middle.end());
        const auto sid_bytes = test::sid_bytes(sid);
        entry.insert(entry.end(), sid_bytes.begin(), sid_bytes.end());
        entry.resize(entry.size() + after, std::byte{0x5A});
        entry[2] = static_cast<std::byte>(entry.size() & 0xFF);
        entry[3] = static_cast<std::byte>(entry.size() >> 8);
        bytes.insert(bytes.end(), entry.begin(), entry.end());
        ++count;
    };
    const auto object_flags = [](std::uint32_t flags, int guids) {
        std::vector<std::byte> middle(4 + 16 * static_cast<std::size_t>(guids), std::byte{0x11});
        for (int i = 0; i < 4; ++i) middle[static_cast<std::size_t>(i)] = static_cast<std::byte>(flags >> (8 * i));
        return middle;
    };
    add(0x05, 0x02, 0x2, object_flags(1, 1), "S-1-5-32-545", 0);    // object allow, its type
    add(0x06, 0x00, 0x4, object_flags(2, 1), "S-1-1-0", 0);         // object deny, inherited type
    add(0x05, 0x00, 0x1, object_flags(3, 2), "S-1-5-18", 0);        // both GUIDs
    add(0x05, 0x00, 0x1, object_flags(0, 0), "S-1-5-32-544", 0);    // neither
    add(0x09, 0x00, 0x40000, {}, "S-1-5-11", 12);                   // callback allow with its condition
    add(0x0A, 0x00, 0x1F01FF, {}, "S-1-5-7", 4);                    // callback deny
    add(0x04, 0x00, 0x2, std::vector<std::byte>(4), "S-1-5-18", 0);  // compound: type and reserved, then two SIDs
    const std::size_t size = bytes.size() - list;
    bytes[list + 2] = static_cast<std::byte>(size & 0xFF);
    bytes[list + 3] = static_cast<std::byte>(size >> 8);
    bytes[list + 4] = static_cast<std::byte>(count);
    const auto read = platform::read_security_descriptor(bytes);
    ASSERT_TRUE(read.has_value());
    const std::vector<AccessEntry> expected = {
        {EntryKind::allow, 0x02, 0x2, "S-1-5-32-545"}, {EntryKind::deny, 0, 0x4, "S-1-1-0"},
        {EntryKind::allow, 0, 0x1, "S-1-5-18"},        {EntryKind::allow, 0, 0x1, "S-1-5-32-544"},
        {EntryKind::allow, 0, 0x40000, "S-1-5-11"},    {EntryKind::deny, 0, 0x1F01FF, "S-1-5-7"},
        {EntryKind::allow, 0, 0x2, ""},
    };
    EXPECT_EQ(read->access, expected);
    EXPECT_FALSE(platform::only_trusted_may_change(*read, test::kUser));
    // An object entry whose flags announce more GUIDs than it holds is no entry.
    auto short_object = bytes;
    short_object[list + 8 + 8] = std::byte{3};
    EXPECT_FALSE(platform::read_security_descriptor(short_object));
}

TEST(SecurityDescriptor, AnythingButAWholeSelfRelativeDescriptorIsNone) {
    const auto bytes = test::descriptor_bytes(test::read_sddl(test::with_user(test::kSharedFolderCases[0].sddl)));
    // Cut anywhere: nothing (the access list comes last).
    for (std::size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(platform::read_security_descriptor(std::span(bytes).first(n))) << n;
    auto absolute = bytes;
    absolute[3] = std::byte{0};  // control without "self-relative": the offsets would be pointers
    EXPECT_FALSE(platform::read_security_descriptor(absolute));
    auto revision = bytes;
    revision[0] = std::byte{2};
    EXPECT_FALSE(platform::read_security_descriptor(revision));
    // The access list's size beyond the descriptor, an entry's size beyond the list, an entry
    // smaller than its header, more entries than the list holds.
    const std::size_t list = static_cast<std::size_t>(bytes[16]);
    for (const auto& [at, value] : std::vector<std::pair<std::size_t, std::byte>>{
             {list + 2, std::byte{0xFF}}, {list + 8 + 2, std::byte{0xFF}}, {list + 8 + 2, std::byte{2}}, {list + 4, std::byte{9}}}) {
        auto broken = bytes;
        broken[at] = value;
        EXPECT_FALSE(platform::read_security_descriptor(broken)) << at;
    }
    // Without the "list present" bit the list offset means nothing: no list, everyone may.
    auto absent = bytes;
    absent[2] = std::byte{0};
    const auto read = platform::read_security_descriptor(absent);
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->access.has_value());
}

}  // namespace
}  // namespace vm
