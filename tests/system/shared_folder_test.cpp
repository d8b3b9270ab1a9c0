// The shared folder's ownership decision on real folders and real descriptors: the reader of
// the binary descriptor against the system's own conversion of the same descriptor text, and
// what the decision makes of folders as Wine shows them.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <span>

#include "platform/shared_folder.h"
#include "platform/shared_folder_rules.h"
#include "support/sysrun.h"
#include "unit/sddl_reader.h"
#include "unit/shared_folder_cases.h"

namespace vm {
namespace {

// A descriptor that the system's own functions make from an owner and an access list (or a
// null one), in its self-relative form.
std::vector<std::byte> self_relative(const std::string& owner, PACL access) {
    SECURITY_DESCRIPTOR absolute;
    EXPECT_TRUE(InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION));
    PSID sid = nullptr;
    EXPECT_TRUE(ConvertStringSidToSidW(test::wide(owner).c_str(), &sid));
    EXPECT_TRUE(SetSecurityDescriptorOwner(&absolute, sid, FALSE));
    EXPECT_TRUE(SetSecurityDescriptorDacl(&absolute, TRUE, access, FALSE));
    DWORD size = 0;
    MakeSelfRelativeSD(&absolute, nullptr, &size);
    std::vector<std::byte> bytes(size);
    EXPECT_TRUE(MakeSelfRelativeSD(&absolute, bytes.data(), &size));
    LocalFree(sid);
    return bytes;
}

// Every descriptor of the decision's table as the system converts its text: the reader finds
// what the test's own reading of the text finds.
TEST(SecurityDescriptorOfTheSystem, ReadAsTheTextSays) {
    for (const auto& c : test::kSharedFolderCases) {
        const std::string sddl = test::with_user(c.sddl);
        // Wine reads this as an empty list, Windows as none at all; the next test makes none.
        if (test::under_wine() && sddl.ends_with("D:NO_ACCESS_CONTROL")) continue;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ULONG size = 0;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(test::wide(sddl).c_str(), SDDL_REVISION_1, &descriptor, &size)) {
            ADD_FAILURE() << "the system does not read " << sddl << " (error " << GetLastError() << ")";
            continue;
        }
        const auto read = platform::read_security_descriptor(std::span(static_cast<const std::byte*>(descriptor), size));
        LocalFree(descriptor);
        ASSERT_TRUE(read.has_value()) << sddl;
        EXPECT_EQ(*read, test::read_sddl(sddl)) << sddl;
    }
}

// No access list at all: everyone may do everything.
TEST(SecurityDescriptorOfTheSystem, ANullAccessListIsNone) {
    const auto bytes = self_relative(std::string(test::kUser), nullptr);
    const auto read = platform::read_security_descriptor(bytes);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->owner, test::kUser);
    EXPECT_FALSE(read->access.has_value());
    EXPECT_FALSE(platform::only_trusted_may_change(*read, test::kUser));
}

// An object entry carries GUIDs before its SID.
TEST(SecurityDescriptorOfTheSystem, ObjectEntriesNameTheirAccount) {
    GUID type{0xbf967aba, 0x0de6, 0x11d0, {0xa2, 0x85, 0x00, 0xaa, 0x00, 0x30, 0x49, 0xe2}};
    PSID users = nullptr, everyone = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-5-32-545", &users));
    ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-1-0", &everyone));
    std::vector<std::byte> list(256);
    auto* acl = reinterpret_cast<PACL>(list.data());
    ASSERT_TRUE(InitializeAcl(acl, static_cast<DWORD>(list.size()), ACL_REVISION_DS));
    const bool made = AddAccessAllowedObjectAce(acl, ACL_REVISION_DS, CONTAINER_INHERIT_ACE, 0x2, &type, nullptr, users) &&
                      AddAccessDeniedObjectAce(acl, ACL_REVISION_DS, 0, 0x4, nullptr, &type, everyone);
    const DWORD code = GetLastError();
    const auto bytes = self_relative("S-1-5-18", acl);
    LocalFree(users);
    LocalFree(everyone);
    if (!made) GTEST_SKIP() << "the system makes no object entries (error " << code << ")";
    const auto read = platform::read_security_descriptor(bytes);
    ASSERT_TRUE(read.has_value());
    const std::vector<platform::AccessEntry> expected = {{platform::EntryKind::allow, platform::kContainerInherit, 0x2, "S-1-5-32-545"},
                                                         {platform::EntryKind::deny, 0, 0x4, "S-1-1-0"}};
    EXPECT_EQ(read->access, expected);
    EXPECT_FALSE(platform::only_trusted_may_change(*read, test::kUser));
}

class SharedFolder : public ::testing::Test {
protected:
    void SetUp() override { root_ = test::fresh_dir(L"shared-" + test::wide(::testing::UnitTest::GetInstance()->current_test_info()->name())); }
    std::wstring root_;
};

TEST_F(SharedFolder, OneTheLauncherMadeIsTrusted) {
    const std::wstring shared = root_ + L"\\UV_CACHE";
    ASSERT_TRUE(platform::create_shared_directory(shared));
    EXPECT_EQ(platform::shared_folder_trusted(shared), true);
}

TEST_F(SharedFolder, OneThatEveryoneMayChangeIsNot) {
    const std::wstring shared = root_ + L"\\UV_CACHE";
    test::make_dirs(shared);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
    // Wine turns it into the Unix mode bits (everyone may write) and shows them as an entry
    // for Everyone.
    EXPECT_TRUE(SetFileSecurityW(shared.c_str(), DACL_SECURITY_INFORMATION, descriptor));
    LocalFree(descriptor);
    EXPECT_EQ(platform::shared_folder_trusted(shared), false);
    EXPECT_FALSE(platform::shared_folder_trusted(root_ + L"\\missing").has_value());
}

}  // namespace
}  // namespace vm
