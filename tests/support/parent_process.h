// The process that started another: for test programs that act on their starter, and for
// tests that check who started whom.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

namespace vm::test {

// The parent of process `id`, 0 when it is not found.
inline DWORD parent_process(DWORD id) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == id) parent = entry.th32ParentProcessID;
    }
    CloseHandle(snapshot);
    return parent;
}

}  // namespace vm::test
