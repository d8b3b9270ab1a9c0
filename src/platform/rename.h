// Replacing a file by renaming another over it through an open handle of the source: the
// second way of rename_replace when MoveFileExW is refused with access denied.
#pragma once

#include <string>

#include "base/error.h"

namespace vm::platform {

// Opens `from` for deletion and renames it over `to`, replacing it. POSIX semantics are
// asked for first (they replace a target that others hold open with delete sharing); where
// the system does not implement them (older file systems, Wine) the plain replacing rename
// is used.
Result<void> rename_replace_by_handle(const std::wstring& from, const std::wstring& to);

}  // namespace vm::platform
