// Temporary names beside the files they become, and the sweep of those that starts cut
// short left behind.
#pragma once

#include <string>
#include <string_view>

namespace vm::platform {

// A name beside `path` that no other process uses at the same time: the path, this process's
// id and `ending` (net.edition -> net.edition.4312.tmp). Two starts that write at once never
// share a temporary file.
std::wstring temporary_name(const std::wstring& path, std::wstring_view ending = L"tmp");

// Removes the files in `folder` that temporary_name() made for processes that no longer run:
// what a start left behind when it was cut short. Those of running processes stay.
void remove_leftover_temporaries(const std::wstring& folder);

// Removes the folders in `folder`, with all they hold, that temporary_name() named with
// `ending` for processes that no longer run.
void remove_leftover_folders(const std::wstring& folder, std::wstring_view ending);

}  // namespace vm::platform
