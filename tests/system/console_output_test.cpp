// The launcher's text on a real console: a console whose output code page is not UTF-8
// must still show the Chinese text, so the launcher writes UTF-16 to it.
#include <windows.h>

#include <gtest/gtest.h>

#include "support/sysrun.h"

namespace vm {
namespace {

// Runs the launcher with the test's own new console as its standard error and returns what
// the console shows, blanks collapsed.
std::string console_text_of_start(const std::wstring& exe, UINT output_code_page) {
    FreeConsole();
    EXPECT_TRUE(AllocConsole());
    SetConsoleOutputCP(output_code_page);
    HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    HANDLE inheritable = nullptr;
    DuplicateHandle(GetCurrentProcess(), screen, GetCurrentProcess(), &inheritable, 0, TRUE, DUPLICATE_SAME_ACCESS);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdError = inheritable;
    PROCESS_INFORMATION pi{};
    std::wstring line = L"\"" + exe + L"\"";
    EXPECT_TRUE(CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    const std::string text = test::screen_text(screen, 10);
    CloseHandle(inheritable);
    CloseHandle(screen);
    FreeConsole();
    return text;
}

TEST(ConsoleOutput, ChineseShowsOnLegacyAndUtf8Consoles) {
    const std::wstring dir = test::fresh_dir(L"ConsoleOutput");
    const auto exe = test::install_launcher(dir);
    test::write_file(dir + L"\\.kestrune", "");
    for (const UINT code_page : {936u, 437u, 65001u}) {
        const std::string shown = console_text_of_start(exe, code_page);
        EXPECT_NE(shown.find("[Vellumorph] 启动失败: 无法创建数据目录"), std::string::npos) << code_page << ": " << shown;
        EXPECT_NE(shown.find("[Vellumorph] 或删除 exe 旁的 .kestrune\\vellumorph 目录后重试。"), std::string::npos) << shown;
    }
}

}  // namespace
}  // namespace vm
