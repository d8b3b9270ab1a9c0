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

// Moves a folder to a name on the same volume that does not exist yet. Refused while a file
// in it is open: nothing has moved then.
Result<void> move_folder(const std::wstring& from, const std::wstring& to);

// Deletes a folder and everything in it. Links in it (to folders or files) are removed, never
// followed. It goes on past what it cannot delete and reports the first failure.
Result<void> remove_tree(const std::wstring& path);

// Whether the path lies on another machine's volume: a share, or a drive mapped to one (the
// system's type of the drive is "remote"). For a path in its final form (links resolved).
bool on_remote_volume(const std::wstring& path);

// Whether this user may add files and folders to an existing folder, asked of the system by
// opening the folder with those rights: nothing is written. The OS error where the system
// refuses, where nothing is there and where the path is a file. A folder that another program
// holds open without sharing is taken as it is: it is there, and the system could not say.
Result<void> open_for_adding(const std::wstring& folder);

// Whether the error says that writing there is refused: no right to (a folder of Program
// Files, one that an administrator made), a write-protected medium, a read-only share.
bool refuses_writes(const LaunchError& error);

// The final path of an existing folder or file: "\\?\C:\..." (or "\\?\UNC\..."), links and
// ".." resolved.
Result<std::wstring> final_path(const std::wstring& path);

// The same for what an open handle refers to: where the file is now, also after a rename.
Result<std::wstring> final_path_of(void* handle);

}  // namespace vm::platform
