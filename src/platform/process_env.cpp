/*
 * Reads the launcher's own process state: its executable path, command line, id and environment.
 * The path and single variables go into buffers that grow until the system's answer fits.
 * environment_text gives a variable in UTF-8, and environment_entries copies the whole block
 * before freeing it.
 */
#include "platform/process_env.h"

#include "base/text.h"
#include "platform/os_error.h"
#include "platform/win.h"

namespace vm::platform {

Result<std::wstring> module_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return last_error();
        // A full buffer means the path may have been cut short: grow and ask again.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        // Example: a 300-character path in 260 slots returns 260; the buffer doubles to 520, and
        // the next call returns 300.
        path.resize(path.size() * 2);
    }
}

std::wstring command_line() {
    const wchar_t* line = GetCommandLineW();
    return line != nullptr ? std::wstring(line) : std::wstring();
}

std::uint32_t process_id() { return GetCurrentProcessId(); }

std::optional<std::wstring> environment_variable(const std::wstring& name) {
    std::wstring value(256, L'\0');
    for (;;) {
        // A variable that is set but empty also returns 0; with the code cleared first it gives an
        // empty string, not absence.
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) {
            const DWORD code = GetLastError();
            if (code == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::wstring();
        }
        if (length < value.size()) {
            value.resize(length);
            // A value that is not valid UTF-16 counts as absent.
            if (!is_valid_utf16(value)) return std::nullopt;
            return value;
        }
        // Too small: length is the size needed with the terminator, so the next call fits and
        // returns one less.
        value.resize(length);
    }
}

std::optional<std::string> environment_text(std::string_view name) {
    const auto value = environment_variable(to_utf16(name));
    if (!value) return std::nullopt;
    return to_utf8(*value);
}

std::vector<std::wstring> environment_entries() {
    std::vector<std::wstring> entries;
    wchar_t* block = GetEnvironmentStringsW();
    if (block == nullptr) return entries;
    // Each entry ends with a null, and the block ends with an empty entry.
    for (const wchar_t* p = block; *p != L'\0';) {
        std::wstring entry(p);
        p += entry.size() + 1;
        entries.push_back(std::move(entry));
    }
    FreeEnvironmentStringsW(block);
    return entries;
}

}  // namespace vm::platform
