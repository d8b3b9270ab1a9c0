// Paths and folders. Paths are UTF-16 strings; long ones are handed to the OS in their
// extended-length form, so nothing here is limited to MAX_PATH.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vm::platform {

// The form of a path handed to file APIs: long absolute paths get the "\\?\" prefix.
std::wstring os_path(std::wstring_view path);

// Whether anything exists at the path; links are followed, so a broken link does not count.
bool exists(const std::wstring& path);

// Whether a folder is at the path; links are followed.
bool is_directory(const std::wstring& path);

// Creates the folder and every missing parent; an existing folder is no error.
Result<void> create_directories(const std::wstring& path);

// Whether the path lies on another machine's volume: a share, or a drive mapped to one (the
// system's type of the drive is "remote"). For a path in its final form (links resolved).
bool on_remote_volume(const std::wstring& path);

// The final path of an existing folder or file: "\\?\C:\..." (or "\\?\UNC\..."), links and
// ".." resolved.
Result<std::wstring> final_path(const std::wstring& path);

// The same for what an open handle refers to: where the file is now, also after a rename.
Result<std::wstring> final_path_of(void* handle);

}  // namespace vm::platform
