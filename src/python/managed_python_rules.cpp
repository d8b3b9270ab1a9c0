/*
 * Pure string rules for matching an interpreter's version against the wanted one, and for reading
 * that version from the name of a uv installation folder.
 */
#include "python/managed_python_rules.h"

#include "base/text.h"

namespace vm {

bool python_version_serves(std::string_view version, std::string_view wanted) {
    if (version.empty() || wanted.empty()) return false;
    if (version == wanted) return true;
    // "3.X" wanted: any release of 3.X ("3.X.Y", or a pre-release such as "3.X.0rc1").
    const bool wanted_is_minor = wanted.find('.') == wanted.rfind('.');
    // Indexing is in range because version starts with wanted but differs from it. "3.13" serves
    // "3.13.2", but not "3.130.1", whose next character is '0'.
    return wanted_is_minor && version.starts_with(wanted) && version[wanted.size()] == '.';
}

std::optional<std::string> interpreter_folder_version(std::wstring_view folder) {
    constexpr std::wstring_view kImplementation = L"cpython-";
    if (!folder.starts_with(kImplementation)) return std::nullopt;
    folder.remove_prefix(kImplementation.size());
    const auto end = folder.find(L'-');
    // "cpython-3.13.14-windows-x86_64-none" gives "3.13.14". "cpython-3.13.14+freethreaded-..."
    // keeps its '+', which the loop rejects.
    if (end == std::wstring_view::npos || end == 0) return std::nullopt;
    const std::wstring_view version = folder.substr(0, end);
    for (const wchar_t c : version) {
        if (c != L'.' && (c < L'0' || c > L'9')) return std::nullopt;
    }
    return to_utf8(version);
}

}  // namespace vm
