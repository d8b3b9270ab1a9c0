// The DLL search of a process after the launcher's first call: a DLL planted beside the
// program (a downloads folder holds anyone's files) is not found by its plain name, neither
// from the program's folder nor from the current one; without the call it is.
#include <windows.h>

#include <gtest/gtest.h>

#include "support/sysrun.h"

namespace vm {
namespace {

TEST(DllSearch, APlantBesideTheProgramLoadsOnlyWithoutTheNarrowing) {
    const std::wstring dir = test::fresh_dir(L"dll-search");
    test::copy_file(test::bin_dir() + L"\\dll_search_probe.exe", dir + L"\\probe.exe");
    test::copy_file(test::bin_dir() + L"\\vm_planted.dll", dir + L"\\vm_planted.dll");
    struct Case { const wchar_t* arg; std::uint32_t exit_code; };
    for (const Case c : {Case{L"plain", 0}, Case{L"system-only", ERROR_MOD_NOT_FOUND}}) {
        const auto result = test::run({.program = dir + L"\\probe.exe", .args = {c.arg}, .cwd = dir});
        EXPECT_EQ(result.exit_code, c.exit_code) << test::utf8(c.arg);
    }
}

}  // namespace
}  // namespace vm
