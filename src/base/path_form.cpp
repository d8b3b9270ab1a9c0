/*
 * Classifies a Windows path by its prefix and root from its leading characters alone. The
 * PathForm's views point into the caller's string, so a form is valid only while that string
 * lives. is_full_path builds on this reading.
 */
#include "base/path_form.h"

namespace vm {
namespace {

bool is_ascii_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool starts_with_unc(std::wstring_view body) {
    return body.size() >= 4 && (body[0] == L'U' || body[0] == L'u') && (body[1] == L'N' || body[1] == L'n') &&
           (body[2] == L'C' || body[2] == L'c') && body[3] == L'\\';
}

// Splits at the first backslash after the server; with none, rest is empty. Example: "srv\share\x"
// gives server "srv" and rest "\share\x".
PathForm share(PathPrefix prefix, std::wstring_view body) {
    const auto server_end = body.find(L'\\');
    const std::wstring_view server = body.substr(0, server_end);
    const std::wstring_view rest = server_end == std::wstring_view::npos ? std::wstring_view() : body.substr(server_end);
    return {prefix, PathRoot::Share, 0, server, rest};
}

}  // namespace

PathForm read_path_form(std::wstring_view path) {
    const bool verbatim = path.starts_with(L"\\\\?\\");
    if (verbatim || path.starts_with(L"\\\\.\\")) {
        const PathPrefix prefix = verbatim ? PathPrefix::Verbatim : PathPrefix::Device;
        const std::wstring_view body = path.substr(4);
        // After the four-character prefix, "UNC\" is matched in any case and is skipped as well.
        if (starts_with_unc(body)) return share(prefix, body.substr(4));
        // Nothing parses what follows: a drive is only one that is the whole first component.
        if (body.size() >= 2 && is_ascii_letter(body[0]) && body[1] == L':' && (body.size() == 2 || body[2] == L'\\')) {
            return {prefix, PathRoot::Drive, body[0], {}, body.substr(2)};
        }
        return {prefix, PathRoot::Other, 0, {}, body};
    }
    // This is checked before the single-backslash case, because "\\srv" also starts with "\".
    if (path.starts_with(L"\\\\")) return share(PathPrefix::None, path.substr(2));
    if (path.starts_with(L"\\")) return {PathPrefix::None, PathRoot::Rooted, 0, {}, path};
    // Example: "C:x" is DriveRelative with rest "x", and "C:\x" is Drive with rest "\x".
    if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == L':') {
        const bool absolute = path.size() == 2 || path[2] == L'\\';
        return {PathPrefix::None, absolute ? PathRoot::Drive : PathRoot::DriveRelative, path[0], {}, path.substr(2)};
    }
    return {PathPrefix::None, PathRoot::Relative, 0, {}, path};
}

bool is_full_path(std::wstring_view path) {
    const PathForm form = read_path_form(path);
    // Device paths are rejected even when a drive follows, while a verbatim "\\?\C:\x" passes as
    // Drive.
    if (form.prefix == PathPrefix::Device) return false;
    if (form.root == PathRoot::Share) return !form.server.empty();
    // A bare "C:" has an empty rest and fails, like a drive-relative path.
    return form.root == PathRoot::Drive && form.rest.starts_with(L'\\');
}

}  // namespace vm
