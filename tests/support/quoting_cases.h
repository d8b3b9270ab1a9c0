// Argument lists that are hard to pass through a command line; shared by the pure quoting
// tests and the test that sends them through a real child process.
#pragma once

#include <string>
#include <vector>

#include "base/text.h"

namespace vm::test {

inline std::vector<std::vector<std::wstring>> quoting_cases() {
    return {
        {L"C:\\Program Files\\App\\data.txt"},
        {L"C:\\My Data\\"},
        {L""},
        {L"", L"", L"x"},
        {L"a\tb", L"\t", L" "},
        {L"say \"hi\"", L"\"", L"\"\"", L"\"a b\""},
        {L"back\\", L"back\\\\", L"\\", L"\\\\"},
        {L"run\\\"quote", L"run\\\\\"quote", L"a\\\\\\\"b c"},
        {L"end with space \\ ", L"\\\"", L"x\\\\ y"},
        {L"\u6570\u636e \u76ee\u5f55", L"Grüße", L"\u65e5\u672c\u8a9e\\"},
        {L"--flag=\"a b\"", L"-m", L"vellumorph_app", L"gui"},
        {L"convert", L"C:\\a b\\c d.txt"},
    };
}

inline std::string show(const std::wstring& s) { return to_utf8(s); }

}  // namespace vm::test
