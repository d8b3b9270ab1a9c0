/*
 * Tests where the data folder goes. It goes either beside the executable's folder or under a
 * LocalAppData folder, in a subfolder named by install_id, an eight-hex-digit hash of the
 * executable's folder. is_full_path decides which LocalAppData values name a folder from anywhere.
 */
#include <gtest/gtest.h>

#include "base/path_form.h"
#include "start/layout_rules.h"

namespace vm {
namespace {

TEST(DataDirPlaces, BesideTheExecutable) {
    EXPECT_EQ(data_dir_beside(L"C:\\tools"), L"C:\\tools\\.kestrune\\vellumorph");
    EXPECT_EQ(data_dir_beside(L"D:\\"), L"D:\\.kestrune\\vellumorph");
    // An empty folder gives a relative name with no leading backslash, rather than one rooted at
    // the current drive.
    EXPECT_EQ(data_dir_beside(L""), L".kestrune\\vellumorph");
}

// Values worked out apart from this code: FNV-1a (32 bits) over the path's UTF-16 code units,
// low byte first, with a-z upper-cased.
TEST(DataDirPlaces, InstallIdIsTheFoldersHashInEightHexDigits) {
    struct Case { std::wstring_view exe_dir, id; };
    const Case kCases[] = {
        {L"\\\\?\\C:\\Program Files\\Vellumorph", L"b5d1c3a8"},
        {L"\\\\?\\c:\\program files\\vellumorph", L"b5d1c3a8"},  // the same folder in another case
        {L"\\\\?\\C:\\Program Files (x86)\\Vellumorph", L"b2e89b2f"},
        {L"\\\\?\\UNC\\lab\\apps\\Vellumorph", L"744196e9"},
        {L"\\\\?\\D:\\\u6570\u636e\\Vellumorph", L"da519df6"},
        {L"", L"811c9dc5"},
    };
    // The wide path is narrowed code unit by code unit only to label a failing case.
    for (const auto& c : kCases) EXPECT_EQ(install_id(c.exe_dir), c.id) << std::string(c.exe_dir.begin(), c.exe_dir.end());
    // Only ASCII letters are folded: other letters in another case are another folder.
    EXPECT_NE(install_id(L"\\\\?\\C:\\\u00c4"), install_id(L"\\\\?\\C:\\\u00e4"));
}

TEST(DataDirPlaces, PerUserFolderOfEachInstall) {
    EXPECT_EQ(data_dir_per_user(L"C:\\Users\\li\\AppData\\Local", L"\\\\?\\C:\\Program Files\\Vellumorph"),
              L"C:\\Users\\li\\AppData\\Local\\kestrune\\vellumorph\\b5d1c3a8");
    // A trailing backslash on the LocalAppData value does not double the separator before the
    // added folders.
    EXPECT_EQ(data_dir_per_user(L"C:\\Users\\li\\AppData\\Local\\", L"\\\\?\\UNC\\lab\\apps\\Vellumorph"),
              L"C:\\Users\\li\\AppData\\Local\\kestrune\\vellumorph\\744196e9");
}

TEST(DataDirPlaces, LocalAppDataMustNameAFolderAnywhere) {
    struct Case { std::wstring_view value; bool rooted; };
    const Case kCases[] = {
        {L"C:\\Users\\li\\AppData\\Local", true}, {L"c:\\Users\\li", true},  {L"\\\\?\\C:\\Users\\li", true},
        {L"\\\\server\\profiles\\li", true},      {L"C:\\", true},           {L"", false},          {L"c:/Users/li", false},
        {L"AppData\\Local", false},               {L"C:AppData", false},     {L"C:", false},
        {L"\\Users\\li", false},                  {L"\\\\.\\C:\\x", false},
    };
    for (const auto& c : kCases) EXPECT_EQ(is_full_path(c.value), c.rooted) << std::string(c.value.begin(), c.value.end());
}

}  // namespace
}  // namespace vm
