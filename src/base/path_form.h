// The forms a Windows path takes, read once: the prefix that switches off the system's
// parsing, and what the path is rooted at (a drive, a share, nothing). Pure: what a caller
// does with a form (a URL, a drive's type, an extended-length path) is its own.
#pragma once

#include <string_view>

namespace vm {

enum class PathPrefix {
    None,
    Verbatim,  // "\\?\": taken literally
    Device,    // "\\.\": a device namespace path
};

enum class PathRoot {
    Relative,       // "x\y"
    Rooted,         // "\x": the current drive's root
    Drive,          // "C:" or "C:\x"; after a prefix only as the whole first component
    DriveRelative,  // "C:x": the drive's current folder; never after a prefix
    Share,          // "\\server\share\x", "\\?\UNC\server\share\x"
    Other,          // after a prefix, anything else: a volume's GUID path, "\\?\C:x"
};

struct PathForm {
    PathPrefix prefix = PathPrefix::None;
    PathRoot root = PathRoot::Relative;
    wchar_t drive = 0;            // the letter as written, for Drive and DriveRelative
    std::wstring_view server;     // Share: the server's name, maybe empty
    std::wstring_view rest;       // Drive: after the colon; Share: after the server ("\share\x")
};

PathForm read_path_form(std::wstring_view path);

// Whether a path names the same folder wherever a start runs, as a variable that names a
// folder must: a drive's root and below, or a share. Anything else (empty, relative, a
// drive's current folder, a device path) does not.
bool is_full_path(std::wstring_view path);

}  // namespace vm
