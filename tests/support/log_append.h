// One line added to a log that several test programs write at the same time (the stand-in
// interpreters of starts that run together). Under Wine an append is a seek to the end and a
// write, so two processes can write at the same place and one line is lost: each append holds
// a lock of the file while it finds the end and writes.
#pragma once

#include <windows.h>

#include <string>

namespace vm::test {

inline void append_log_line(const std::wstring& path, const std::string& line) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    // A byte far beyond any log's end serves as the lock: the lines themselves stay readable.
    OVERLAPPED at{};
    at.Offset = 0xFFFFFFFF;
    at.OffsetHigh = 0x3FFFFFFF;
    const bool locked = LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != FALSE;
    LARGE_INTEGER end{};
    DWORD put = 0;
    if (SetFilePointerEx(h, LARGE_INTEGER{}, &end, FILE_END)) WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &put, nullptr);
    if (locked) UnlockFileEx(h, 0, 1, 0, &at);
    CloseHandle(h);
}

}  // namespace vm::test
