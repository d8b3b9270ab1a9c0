// Baseline of the warm-start benchmark: the least a launcher can do. Starts the program
// given as the first argument with the remaining command line and waits for it.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    // The rest of our own command line, as it was typed, after the program's own name.
    std::wstring line = GetCommandLineW();
    std::wstring child = L"\"" + std::wstring(argv[1]) + L"\"";
    const auto at = line.find(argv[1]);
    if (at != std::wstring::npos) {
        std::size_t rest = at + wcslen(argv[1]);
        if (rest < line.size() && line[rest] == L'"') ++rest;
        child += line.substr(rest);
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(argv[1], child.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) return 3;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}
