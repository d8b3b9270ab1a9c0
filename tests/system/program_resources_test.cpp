// The launcher carries what a Windows program should: version information, the application
// manifest and an icon.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "other_app.h"
#include "support/sysrun.h"

namespace vm {
namespace {

// Looks the name up in the fixed 040904B0 string block; a missing key and a value of size zero
// both give an empty string.
std::wstring version_string(const std::vector<char>& info, const wchar_t* name) {
    void* value = nullptr;
    UINT size = 0;
    const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), key.c_str(), &value, &size) || size == 0) return {};
    // The size VerQueryValueW reports counts the terminating null character, so size - 1 keeps
    // that null out of the returned string.
    return std::wstring(static_cast<const wchar_t*>(value), size - 1);
}

TEST(ProgramResources, VersionManifestAndIcon) {
    const std::wstring exe = test::bin_dir() + L"\\vellumorph-env.exe";
    DWORD ignored = 0;
    // A size of zero means the file has no version resource or could not be read, and the ASSERT
    // stops the test before the buffer is used.
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, info.data()));
    EXPECT_EQ(version_string(info, L"ProductName"), L"Vellumorph");
    EXPECT_EQ(version_string(info, L"ProductVersion"), L"1.0.0");
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixed_size = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size));
    // The high word holds the major number and the low word the minor, so 0x00010000 is 1.0, the
    // start of "1.0.0".
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);

    // Mapped only as a data file and image resource, so its resources can be read without running
    // or linking the launcher.
    HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(image, nullptr);
    // Type 24 is RT_MANIFEST, and ID 1 is the manifest an executable carries for itself.
    HRSRC manifest = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(manifest, nullptr);
    // The manifest bytes carry no terminating null, so the length comes from SizeofResource.
    const std::string text(static_cast<const char*>(LockResource(LoadResource(image, manifest))), SizeofResource(image, manifest));
    for (const char* needle : {"level=\"asInvoker\"", "<longPathAware", ">true</longPathAware>",
                               "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
        // Streaming the needle names the exact piece that is missing when the check fails.
        EXPECT_NE(text.find(needle), std::string::npos) << needle;
    }
    EXPECT_NE(FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14)), nullptr);  // RT_GROUP_ICON
    FreeLibrary(image);
}

// What Explorer and the SmartScreen prompt show of another app's launcher (other_app.h): its
// names, version, publisher and copyright; the default build's resource is the one it always
// had, without a copyright line.
TEST(ProgramResources, VersionResourceNamesTheAppOfTheBuild) {
    const auto info = [](const std::wstring& exe) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
        std::vector<char> bytes(size);
        // A zero size or a failed read both leave the vector empty, which the ASSERT_FALSE checks
        // below turn into a stopped test.
        if (size == 0 || !GetFileVersionInfoW(exe.c_str(), 0, size, bytes.data())) bytes.clear();
        return bytes;
    };
    const std::wstring exe_name = test::wide(VM_OTHER_EXE_NAME) + L".exe";
    const auto other = info(test::bin_dir() + L"\\" + exe_name);
    ASSERT_FALSE(other.empty());
    const std::wstring name = test::wide(VM_OTHER_APP_NAME);
    const std::pair<const wchar_t*, std::wstring> kOther[] = {
        {L"ProductName", name},
        {L"FileDescription", name + L" launcher"},
        {L"CompanyName", test::wide(VM_OTHER_PUBLISHER)},
        {L"LegalCopyright", test::wide(VM_OTHER_COPYRIGHT)},
        {L"FileVersion", test::wide(VM_OTHER_APP_VERSION)},
        {L"ProductVersion", test::wide(VM_OTHER_APP_VERSION)},
        {L"InternalName", test::wide(VM_OTHER_EXE_NAME)},
        {L"OriginalFilename", exe_name},
    };
    for (const auto& [key, value] : kOther) EXPECT_EQ(version_string(other, key), value) << test::utf8(key);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixed_size = 0;
    ASSERT_TRUE(VerQueryValueW(other.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size));
    // 0x00020003 packs major 2 and minor 3, and the low value 0x00010000 adds build 1 and revision
    // 0, giving 2.3.1.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00020003u);  // 2.3.1
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00010000u);

    const auto plain = info(test::bin_dir() + L"\\vellumorph-env.exe");
    ASSERT_FALSE(plain.empty());
    // The empty LegalCopyright passes for both an absent key and an empty value, because
    // version_string returns an empty string in both cases.
    const std::pair<const wchar_t*, const wchar_t*> kDefaults[] = {
        {L"ProductName", L"Vellumorph"},  {L"FileDescription", L"Vellumorph launcher"}, {L"CompanyName", L"Kestrune"},
        {L"FileVersion", L"1.0.0"},       {L"InternalName", L"vellumorph"},             {L"OriginalFilename", L"vellumorph.exe"},
        {L"LegalCopyright", L""},
    };
    for (const auto& [key, value] : kDefaults) EXPECT_EQ(version_string(plain, key), value) << test::utf8(key);
}

}  // namespace
}  // namespace vm
