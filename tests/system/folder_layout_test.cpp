// Finding AppDir and creating folders on the real file system.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <map>

#include "platform/file.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/shared_folder.h"
#include "start/layout.h"
#include "support/sysrun.h"

namespace vm {
namespace {

class FolderLayout : public ::testing::Test {
protected:
    void SetUp() override { root_ = test::fresh_dir(test::wide(::testing::UnitTest::GetInstance()->current_test_info()->name())); }

    // The canonical form the launcher reports: "\\?\" + the final path.
    static std::wstring canonical(const std::wstring& path) { return platform::final_path(path).value(); }

    std::wstring root_;
};

TEST_F(FolderLayout, FirstCandidateBesideTheExecutable) {
    const std::wstring exe_dir = root_ + L"\\tools";
    test::make_dirs(exe_dir + L"\\apps\\vellumorph");
    test::write_file(exe_dir + L"\\apps\\vellumorph\\pyproject.toml", "[project]\n");
    const auto app = find_app_dir(exe_dir);
    EXPECT_TRUE(app.starts_with(L"\\\\?\\")) << test::utf8(app);
    EXPECT_EQ(app, canonical(exe_dir + L"\\apps\\vellumorph"));
}

TEST_F(FolderLayout, SecondCandidateTwoLevelsUpWithDotDotResolved) {
    const std::wstring exe_dir = root_ + L"\\repo\\build\\out";
    test::make_dirs(exe_dir);
    test::make_dirs(root_ + L"\\repo\\apps\\vellumorph");
    test::write_file(root_ + L"\\repo\\apps\\vellumorph\\pyproject.toml", "");
    const auto app = find_app_dir(exe_dir);
    EXPECT_EQ(app, canonical(root_ + L"\\repo\\apps\\vellumorph"));
    EXPECT_EQ(app.find(L".."), std::wstring::npos);
}

TEST_F(FolderLayout, FirstCandidateWinsAndAFolderMarkerCounts) {
    const std::wstring exe_dir = root_ + L"\\a\\b";
    test::make_dirs(exe_dir + L"\\apps\\vellumorph\\pyproject.toml");  // a folder of that name
    test::make_dirs(root_ + L"\\apps\\vellumorph");
    test::write_file(root_ + L"\\apps\\vellumorph\\pyproject.toml", "");
    EXPECT_EQ(find_app_dir(exe_dir), canonical(exe_dir + L"\\apps\\vellumorph"));
}

TEST_F(FolderLayout, WithoutMarkerTheFirstCandidateAsJoined) {
    const std::wstring exe_dir = root_ + L"\\bare";
    test::make_dirs(exe_dir + L"\\apps\\vellumorph");  // exists, but holds no marker
    EXPECT_EQ(find_app_dir(exe_dir), exe_dir + L"\\apps\\vellumorph");
}

TEST_F(FolderLayout, NonAsciiSpacesAndLongPaths) {
    std::wstring exe_dir = root_ + L"\\\u6570\u636e \u76ee\u5f55\\\u00dcn\u00efc\u00f8d\u00e9 dir";
    while (exe_dir.size() < 300) exe_dir += L"\\\u957f\u8def\u5f84 segment";
    ASSERT_TRUE(platform::create_directories(exe_dir + L"\\apps\\vellumorph"));
    ASSERT_TRUE(platform::write_file(exe_dir + L"\\apps\\vellumorph\\pyproject.toml", ""));
    const auto app = find_app_dir(exe_dir);
    // Wine cannot canonicalise paths this long (GetFinalPathNameByHandleW fails with 234);
    // the candidate is then used as joined, as for any canonicalisation failure.
    if (!app.starts_with(L"\\\\?\\")) {
        EXPECT_EQ(app, exe_dir + L"\\apps\\vellumorph");
    }
    EXPECT_TRUE(app.ends_with(L"\\apps\\vellumorph"));
    EXPECT_TRUE(platform::exists(app + L"\\pyproject.toml"));
}

TEST_F(FolderLayout, CreateDirectoriesMakesEveryParentAndAcceptsExisting) {
    const std::wstring deep = root_ + L"\\x\\.kestrune\\vellumorph";
    ASSERT_TRUE(platform::create_directories(deep));
    EXPECT_TRUE(platform::exists(deep));
    EXPECT_TRUE(platform::create_directories(deep));
}

// A folder that is there is no error, also where the system refuses to create it for
// another reason than "it exists": a drive root answers "access denied" on Windows. (Wine
// answers "exists" for every existing folder, so there this holds either way.)
TEST_F(FolderLayout, CreateDirectoriesAcceptsAnExistingFolderWhateverTheRefusal) {
    for (const wchar_t* root : {L"T:\\", L"\\\\?\\T:\\"}) {
        SetLastError(0);
        const BOOL made = CreateDirectoryW(root, nullptr);
        const DWORD said = GetLastError();
        EXPECT_FALSE(made) << test::utf8(root);
        const auto existing = platform::create_directories(root);
        EXPECT_TRUE(existing) << test::utf8(root) << ": " << (existing ? "" : platform::describe(existing.error())) << " (the system said "
                              << said << ")";
    }
}

TEST_F(FolderLayout, CreateDirectoriesBelowAFileReportsTheOsError) {
    test::write_file(root_ + L"\\.kestrune", "");
    auto made = platform::create_directories(root_ + L"\\.kestrune\\vellumorph");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().os_code(), static_cast<std::uint32_t>(ERROR_ALREADY_EXISTS));
}

// The access rules of a folder as text ("D:P(A;OICI;FA;;;SY)...").
std::wstring dacl_of(const std::wstring& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor) != ERROR_SUCCESS) {
        return L"?";
    }
    wchar_t* text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr);
    std::wstring out = text != nullptr ? text : L"?";
    LocalFree(text);
    LocalFree(descriptor);
    return out;
}

// The access list the launcher asks for when it makes a shared cache folder, read back by
// the system's own parser: every user may read and run what is inside (the environments of
// other accounts hold hard links to its files, and a hard link carries the file's list),
// only the creator, SYSTEM and the Administrators may change it, and nothing is inherited
// from the drive root.
TEST_F(FolderLayout, SharedFolderAccessListLetsEveryUserReadAndOnlyItsOwnerChange) {
    const std::wstring owner = L"S-1-5-21-1-2-3-1001";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(platform::shared_folder_access(owner).c_str(), SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl != nullptr);
    std::map<std::wstring, ACCESS_MASK> granted;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
        ASSERT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(ace->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE), OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
        wchar_t* sid = nullptr;
        ASSERT_TRUE(ConvertSidToStringSidW(&ace->SidStart, &sid));
        granted[sid] |= ace->Mask;
        LocalFree(sid);
    }
    LocalFree(descriptor);
    const std::map<std::wstring, ACCESS_MASK> expected = {
        {owner, FILE_ALL_ACCESS},
        {L"S-1-5-18", FILE_ALL_ACCESS},                                  // SYSTEM
        {L"S-1-5-32-544", FILE_ALL_ACCESS},                              // Administrators
        {L"S-1-5-32-545", FILE_GENERIC_READ | FILE_GENERIC_EXECUTE},     // Users: read and run, no write
    };
    EXPECT_EQ(granted, expected);
    EXPECT_EQ(granted[L"S-1-5-32-545"] & (FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER), 0u);
}

TEST_F(FolderLayout, SharedFolderIsMadeWithThatAccessList) {
    const std::wstring shared = root_ + L"\\UV_CACHE";
    ASSERT_TRUE(platform::create_shared_directory(shared));
    EXPECT_TRUE(platform::create_shared_directory(shared));  // existing: no error
    const std::wstring dacl = dacl_of(shared);
    ASSERT_NE(dacl, L"?");
    // Everyone and Authenticated Users get no entry of their own.
    for (const wchar_t* other : {L";;;WD)", L";;;AU)"}) EXPECT_EQ(dacl.find(other), std::wstring::npos) << test::utf8(dacl);
    EXPECT_NE(dacl.find(L"(A;OICI;FA;;;SY)"), std::wstring::npos) << test::utf8(dacl);
    // Wine keeps no access list on files: it shows one made from the Unix mode bits. Windows
    // shows the list that was asked for.
    if (!test::under_wine()) {
        EXPECT_TRUE(dacl.starts_with(L"D:P")) << test::utf8(dacl);
        EXPECT_NE(dacl.find(L"(A;OICI;0x1200a9;;;BU)"), std::wstring::npos) << test::utf8(dacl);
        EXPECT_NE(dacl.find(L"(A;OICI;FA;;;BA)"), std::wstring::npos) << test::utf8(dacl);
    }
    test::write_file(root_ + L"\\file", "");
    EXPECT_FALSE(platform::create_shared_directory(root_ + L"\\file"));
}

TEST_F(FolderLayout, ExistsCountsFoldersAndFilesButNotMissingPaths) {
    test::write_file(root_ + L"\\f", "x");
    EXPECT_TRUE(platform::exists(root_ + L"\\f"));
    EXPECT_TRUE(platform::exists(root_));
    EXPECT_FALSE(platform::exists(root_ + L"\\missing"));
}

}  // namespace
}  // namespace vm
