// A folder that many accounts use and only its creator changes: the shared uv cache.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/handle.h"

namespace vm::platform {

// Creates one folder (its parent must exist) that many accounts use and only its creator
// changes: full control for the current user, SYSTEM and the Administrators, read and execute
// for every user, protected from the rights of the folder above and passed on below it. For
// folders at a drive root, whose inherited rights let every signed-in user change what other
// users put there. An existing folder is no error and keeps its rights.
Result<void> create_shared_directory(const std::wstring& path);

// The access list of such a folder for its creator's SID, in the system's descriptor text.
std::wstring shared_folder_access(std::wstring_view owner_sid);

// Whether an existing folder is one that only the current user, SYSTEM and the Administrators
// may change: a folder itself, not a link or junction (whoever made one can point it elsewhere
// after any check), that they own, and whose access list lets nobody else write in it, delete
// in it, or change its rights or owner (shared_folder_rules.h). A folder that
// create_shared_directory made is. Reads the owner and the list through ntdll,
// so that no security DLL is loaded for it.
Result<bool> shared_folder_trusted(const std::wstring& path);

// The same check, and a folder that passes comes back held: open, through the handle that was
// checked, without letting anyone delete it. While the handle lives, nobody can rename the
// folder or remove it (where the drive root lets other accounts delete what is in it, one of
// them could otherwise move the checked folder away and put one of their own under its
// name); what is inside stays free to change. Nothing when the folder is not trusted.
Result<std::optional<FileHandle>> hold_trusted_shared_folder(const std::wstring& path);

// A file that only the machine's trusted accounts set up, such as IT's configuration under
// ProgramData: read only when nobody but the current user, SYSTEM and the Administrators may
// change it or its folder, by the same decision as for the shared folder. What is checked is
// what is read: the file's own open handle, its folder held meanwhile.
struct GuardedFile {
    enum class State { missing, open_to_others, read } state = State::missing;
    std::string content;  // when read: the first `limit` bytes at most
};
Result<GuardedFile> read_guarded_file(const std::wstring& path, std::size_t limit);

}  // namespace vm::platform
