// What the file-system layer makes of the bits a folder listing reports, as the sources'
// walk sees it: folders are walked, links to folders are files.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/listing.h"
#include "platform/paths.h"
#include "sources/source_stamp.h"
#include "support/sysrun.h"

namespace vm {
namespace {

TEST(DirectoryListing, WhatCountsAsAFolder) {
    struct Case { std::uint32_t attributes, tag; bool folder; };
    constexpr Case kCases[] = {
        {0x10, 0, true},
        {0x20, 0, false},
        {0x10 | 0x400, 0xA000000C, false},  // symbolic link to a folder
        {0x10 | 0x400, 0xA0000003, false},  // junction
        {0x10 | 0x400, 0x9000001A, true},   // cloud placeholder: no name-surrogate bit
        {0x10 | 0x400, 0, true},            // what Wine reports for a host link
        {0x20 | 0x400, 0xA000000C, false},  // symbolic link to a file
        {0x10 | 0x2 | 0x4 | 0x1, 0, true},  // hidden, system, read-only
        {0x10, 0xA000000C, true},           // a tag without the reparse-point bit means nothing
    };
    for (const auto& c : kCases) {
        const platform::DirEntry entry = platform::entry_kind(c.attributes, c.tag);
        EXPECT_EQ(counts_as_folder(entry.is_directory, entry.is_name_surrogate), c.folder)
            << std::hex << c.attributes << " " << c.tag;
    }
}

// Which volumes are another machine's. N: is a network drive to Wine (cmake/wine-prefix.sh);
// the long path goes to the OS in its extended-length form; a share is remote even when it
// cannot be reached.
TEST(Volumes, NetworkDrivesAndSharesAreRemote) {
    const std::wstring long_name(250, L'n');
    struct Case { std::wstring path; bool remote; };
    const Case kCases[] = {
        {L"T:\\", false},
        {test::fresh_dir(L"volumes"), false},
        {L"\\\\?\\T:\\volumes", false},
        {L"C:\\windows", false},
        {L"T:\\" + long_name + L"\\x", false},
        {L"Q:\\no\\such\\drive", false},
        {L"N:\\", true},
        {L"N:\\some\\folder", true},
        {L"\\\\?\\N:\\some", true},
        {L"N:\\" + long_name + L"\\x", true},
        {L"\\\\no-such-host.invalid\\share\\app", true},
        {L"\\\\?\\UNC\\no-such-host.invalid\\share\\app", true},
    };
    for (const auto& c : kCases) EXPECT_EQ(platform::on_remote_volume(c.path), c.remote) << test::utf8(c.path);
}

}  // namespace
}  // namespace vm
