#include "platform/console.h"

#include "base/text.h"
#include "platform/win.h"

#include <algorithm>

namespace vm::platform {

void write_stderr(std::string_view utf8) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE || utf8.empty()) return;
    DWORD mode = 0;
    if (GetConsoleMode(err, &mode) && GetConsoleOutputCP() != CP_UTF8) {
        const std::wstring wide = to_utf16(utf8);
        const wchar_t* p = wide.data();
        std::size_t left = wide.size();
        while (left > 0) {
            DWORD put = 0;
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(left, 8192));
            if (!WriteConsoleW(err, p, want, &put, nullptr) || put == 0) return;
            p += put;
            left -= put;
        }
        return;
    }
    const char* p = utf8.data();
    std::size_t left = utf8.size();
    while (left > 0) {
        DWORD put = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 20));
        if (!WriteFile(err, p, want, &put, nullptr) || put == 0) return;
        p += put;
        left -= put;
    }
}

std::uint32_t console_process_count() {
    DWORD ids[2] = {};
    return GetConsoleProcessList(ids, 2);
}

void detach_console() { FreeConsole(); }

}  // namespace vm::platform
