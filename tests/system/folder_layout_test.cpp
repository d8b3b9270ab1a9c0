// Finding AppDir and creating folders on the real file system.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "platform/os_error.h"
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

TEST_F(FolderLayout, PrivateFolderGivesNoRightsToOtherUsers) {
    const std::wstring shared = root_ + L"\\UV_CACHE";
    ASSERT_TRUE(platform::create_private_directory(shared));
    EXPECT_TRUE(platform::create_private_directory(shared));  // existing: no error
    // Everyone, Authenticated Users and Users have no entry at all. (Wine gives new files
    // a default entry for Everyone whatever their folder passes on, so only the folder
    // itself can be checked here.)
    const std::wstring dacl = dacl_of(shared);
    ASSERT_NE(dacl, L"?");
    for (const wchar_t* other : {L";;;WD)", L";;;AU)", L";;;BU)"}) EXPECT_EQ(dacl.find(other), std::wstring::npos) << test::utf8(dacl);
    EXPECT_NE(dacl.find(L";;;SY)"), std::wstring::npos) << test::utf8(dacl);
    test::write_file(root_ + L"\\file", "");
    EXPECT_FALSE(platform::create_private_directory(root_ + L"\\file"));
}

TEST_F(FolderLayout, ExistsCountsFoldersAndFilesButNotMissingPaths) {
    test::write_file(root_ + L"\\f", "x");
    EXPECT_TRUE(platform::exists(root_ + L"\\f"));
    EXPECT_TRUE(platform::exists(root_));
    EXPECT_FALSE(platform::exists(root_ + L"\\missing"));
}

}  // namespace
}  // namespace vm
