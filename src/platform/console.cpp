#include "platform/console.h"

#include "base/text.h"
#include "platform/system_dlls.h"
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

namespace {
// Written once, on the main thread, before the app starts.
bool released = false;
}  // namespace

void detach_console() {
    if (FreeConsole()) released = true;
}

bool console_released() { return released; }

namespace {

// IsWindowVisible lives in user32, which nothing else of a start needs: it is loaded only
// here, on the way out of a failed start.
bool window_visible(HWND window) {
    if (window == nullptr) return false;
    auto user32 = platform::user32();
    return user32 && (*user32)->IsWindowVisible(window) != FALSE;
}

bool is_modifier(WORD key) {
    return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_LWIN || key == VK_RWIN || key == VK_CAPITAL;
}

}  // namespace

ConsoleState console_state() {
    ConsoleState state;
    state.attached_processes = console_process_count();
    state.window_visible = window_visible(GetConsoleWindow());
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    state.input_is_console = input != nullptr && input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode) != 0;
    return state;
}

void wait_for_key() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return;
    // Keys typed earlier, while the start was busy, do not close the window unread; Ctrl+C
    // arrives as a key instead of ending the process with another exit code.
    FlushConsoleInputBuffer(input);
    SetConsoleMode(input, mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
    for (;;) {
        INPUT_RECORD record;
        DWORD read = 0;
        if (!ReadConsoleInputW(input, &record, 1, &read) || read == 0) break;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown && !is_modifier(record.Event.KeyEvent.wVirtualKeyCode)) break;
    }
    SetConsoleMode(input, mode);
}

}  // namespace vm::platform
