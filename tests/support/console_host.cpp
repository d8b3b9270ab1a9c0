// A console window with a shell-like parent, for tests of what happens on a console the
// launcher shares: started with a console of its own, it starts a program on that console,
// optionally presses Ctrl+C once the program's child is ready, waits for the program and
// writes what it saw to a result file:
//   console_host.exe <result file> <wait seconds> <interrupt: 0|1> <program> [arguments...]
// With interrupt 1 it waits for the file named by CONSOLE_HOST_READY (by default
// FAKE_PYTHON_INTERRUPTIBLE + ".ready": the app is ready), then sends Ctrl+C to the console.
// The result file holds one line:
//   exit=<program's exit code> ended_first=<1 when the app's ".ended" marker was there the
//   moment the program ended> timeout=<1 when the program outlived the wait>
// and <result file>.screen what the console's screen shows at the end (its first 60 rows).
#include <windows.h>

#include <cstdlib>
#include <string>

#include "support/sysrun.h"

namespace {

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring env(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    return std::wstring(buffer, n < 32768 ? n : 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) return 2;
    const std::wstring result_file = argv[1];
    const DWORD wait_ms = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)) * 1000;
    const bool interrupt = std::wstring(argv[3]) == L"1";
    std::wstring line;
    for (int i = 4; i < argc; ++i) {
        if (i > 4) line += L' ';
        line += L'"';
        line += argv[i];
        line += L'"';
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(argv[4], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return 3;
    CloseHandle(info.hThread);

    const std::wstring marker = env(L"FAKE_PYTHON_INTERRUPTIBLE");
    if (interrupt) {
        std::wstring ready = env(L"CONSOLE_HOST_READY");
        if (ready.empty()) ready = marker + L".ready";
        for (int i = 0; i < 600 && !exists(ready); ++i) Sleep(100);
        // Set only now: the flag is passed on to processes started after it.
        SetConsoleCtrlHandler(nullptr, TRUE);
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    }
    const bool timed_out = WaitForSingleObject(info.hProcess, wait_ms) == WAIT_TIMEOUT;
    const bool ended_first = !marker.empty() && exists(marker + L".ended");
    if (timed_out) TerminateProcess(info.hProcess, 1);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);

    HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    vm::test::write_file(result_file + L".screen", vm::test::screen_text(screen, 60));
    CloseHandle(screen);
    vm::test::write_file(result_file, "exit=" + std::to_string(code) + " ended_first=" + (ended_first ? "1" : "0") +
                                          " timeout=" + (timed_out ? "1" : "0") + "\n");
    return 0;
}
