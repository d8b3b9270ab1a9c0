// What both halves of the stand-in uv (fake_uv.cpp and fake_uv_lock.cpp) read and write the
// same way: variables, whole files, standard error, and package and wheel names as uv and
// the package indexes compare them.
#pragma once

#include <windows.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace fake_uv {

// A variable's value; nothing when it is not set (an empty value is set).
inline std::optional<std::wstring> env(const wchar_t* name) {
    std::wstring value(32768, L'\0');
    SetLastError(0);
    const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    value.resize(n);
    return value;
}

// A whole file's bytes; nothing when it cannot be opened.
inline std::optional<std::string> read_bytes(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

// The text as it is on standard error.
inline void write_stderr(const std::string& text) {
    DWORD put = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
}

// A distribution name as the package indexes compare it: lower case, runs of "-", "_" and
// "." as one "-".
inline std::string normalized_name(const std::string& name) {
    std::string out;
    for (const char c : name) {
        if (c == '-' || c == '_' || c == '.') {
            if (!out.ends_with('-')) out += '-';
        } else {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

// How well a wheel ("name-version[-build]-python-abi-platform.whl") fits CPython
// `python_tag` ("cp313") on win_amd64: 2 a Windows one, 1 a pure one, 0 none. `name` gets
// the wheel's distribution name as written.
inline int wheel_fit(const std::string& file, const std::string& python_tag, std::string* name = nullptr) {
    if (!file.ends_with(".whl")) return 0;
    std::vector<std::string> parts;
    const std::string stem = file.substr(0, file.size() - 4);
    for (std::size_t at = 0;;) {
        const auto dash = stem.find('-', at);
        parts.push_back(stem.substr(at, dash == std::string::npos ? std::string::npos : dash - at));
        if (dash == std::string::npos) break;
        at = dash + 1;
    }
    if (parts.size() < 5) return 0;
    if (name != nullptr) *name = parts[0];
    const std::string& python = parts[parts.size() - 3];
    const std::string& platform = parts.back();
    if (python.find("py3") == std::string::npos && python.find(python_tag) == std::string::npos) return 0;
    if (platform == "win_amd64") return 2;
    return platform == "any" ? 1 : 0;
}

}  // namespace fake_uv
