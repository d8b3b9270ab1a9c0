// The one reader of Windows path forms, over every form a path of the launcher can take.
#include <gtest/gtest.h>

#include <string>

#include "base/path_form.h"
#include "base/text.h"

namespace vm {
namespace {

TEST(PathForm, ReadsPrefixRootDriveServerAndRest) {
    using P = PathPrefix;
    using R = PathRoot;
    // drive stays 0 and server empty whenever the root is not of their kind.
    struct Case {
        std::wstring_view path;
        PathPrefix prefix;
        PathRoot root;
        wchar_t drive;
        std::wstring_view server, rest;
    };
    // A bare "\\?\UNC\" still reads as a share with an empty server and rest. A volume name or a
    // pipe has root Other, with rest holding everything after the prefix.
    constexpr Case kCases[] = {
        {L"C:\\Vellumorph\\python", P::None, R::Drive, L'C', L"", L"\\Vellumorph\\python"},
        {L"d:\\", P::None, R::Drive, L'd', L"", L"\\"},
        {L"E:", P::None, R::Drive, L'E', L"", L""},
        {L"C:relative", P::None, R::DriveRelative, L'C', L"", L"relative"},
        {L"\\\\?\\C:\\x", P::Verbatim, R::Drive, L'C', L"", L"\\x"},
        {L"\\\\?\\e:", P::Verbatim, R::Drive, L'e', L"", L""},
        {L"\\\\?\\D:x", P::Verbatim, R::Other, 0, L"", L"D:x"},  // literal: no drive-relative form
        {L"\\\\.\\C:\\x", P::Device, R::Drive, L'C', L"", L"\\x"},
        {L"\\\\server\\share\\x", P::None, R::Share, 0, L"server", L"\\share\\x"},
        {L"\\\\server", P::None, R::Share, 0, L"server", L""},
        {L"\\\\server\\", P::None, R::Share, 0, L"server", L"\\"},
        {L"\\\\?\\UNC\\server\\share", P::Verbatim, R::Share, 0, L"server", L"\\share"},
        {L"\\\\?\\unc\\s\u00e9rver\\share", P::Verbatim, R::Share, 0, L"s\u00e9rver", L"\\share"},
        {L"\\\\?\\UNC\\", P::Verbatim, R::Share, 0, L"", L""},
        {L"\\\\.\\UNC\\server\\share", P::Device, R::Share, 0, L"server", L"\\share"},
        {L"\\\\?\\Volume{0a1b2c3d-0000-0000-0000-000000000000}\\x", P::Verbatim, R::Other, 0, L"",
         L"Volume{0a1b2c3d-0000-0000-0000-000000000000}\\x"},
        {L"\\\\.\\PIPE\\x", P::Device, R::Other, 0, L"", L"PIPE\\x"},
        {L"\\rooted\\x", P::None, R::Rooted, 0, L"", L"\\rooted\\x"},
        {L"relative\\x", P::None, R::Relative, 0, L"", L"relative\\x"},
        {L"1:\\x", P::None, R::Relative, 0, L"", L"1:\\x"},  // only a letter names a drive
        {L"", P::None, R::Relative, 0, L"", L""},
    };
    // Each field is checked on its own so a failure shows which part was misread, with the path
    // printed as UTF-8.
    for (const auto& c : kCases) {
        const PathForm form = read_path_form(c.path);
        const std::string shown = to_utf8(c.path);
        EXPECT_EQ(form.prefix, c.prefix) << shown;
        EXPECT_EQ(form.root, c.root) << shown;
        EXPECT_EQ(form.drive, c.drive) << shown;
        EXPECT_EQ(form.server, c.server) << shown;
        EXPECT_EQ(form.rest, c.rest) << shown;
    }
}

}  // namespace
}  // namespace vm
