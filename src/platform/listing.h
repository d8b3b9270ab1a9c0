// Folder listings: the entries of one folder, with or without the sizes and times that tell
// whether a file is as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace vm::platform {

struct DirEntry {
    std::wstring name;
    bool is_directory = false;       // the entry's own attribute, links not followed
    bool is_name_surrogate = false;  // a symbolic link or junction (reparse tag with the name-surrogate bit)
};

// An entry's kind from the attribute bits and reparse tag that a listing reports; the tag
// counts only for reparse points.
DirEntry entry_kind(std::uint32_t attributes, std::uint32_t reparse_tag);

// The entries of a folder, without "." and "..". An entry the listing cannot report is
// skipped; the listing always ends.
Result<std::vector<DirEntry>> list_directory(const std::wstring& path);

// An entry with what its folder's listing holds about it: enough to tell, without opening
// the file, whether it is the same as at an earlier listing. Times are file times (100 ns
// ticks since 1601).
struct DirEntryDetails : DirEntry {
    bool is_reparse_point = false;  // a link, or any other entry whose content lies elsewhere
    std::uint64_t size = 0;
    std::uint64_t last_write_time = 0;
    std::uint64_t change_time = 0;  // 0 where the file system keeps none (FAT, exFAT)
};

// The entries of a folder as list_directory gives them, with sizes and times, read in
// batches through one open handle of the folder: no entry is opened or asked about on its
// own. The same rules for entries that cannot be reported, and the listing always ends.
Result<std::vector<DirEntryDetails>> list_directory_details(const std::wstring& path);

}  // namespace vm::platform
