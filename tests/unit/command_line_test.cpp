#include <gtest/gtest.h>

#include <vector>

#include "start/command_line.h"
#include "support/quoting_cases.h"

namespace vm {
namespace {

TEST(QuoteArgument, HardCases) {
    struct Case {
        std::wstring arg, quoted;
    };
    const Case cases[] = {
        {L"plain", L"plain"},
        {L"", L"\"\""},
        {L"a b", L"\"a b\""},
        {L"tab\there", L"\"tab\there\""},
        {L"C:\\Program Files\\x", L"\"C:\\Program Files\\x\""},
        {L"C:\\My Data\\", L"\"C:\\My Data\\\\\""},    // trailing backslash doubled before the closing quote
        {L"C:\\dir\\", L"C:\\dir\\"},                   // unquoted: backslashes stay single
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"a\"b", L"a\\\"b"},
        {L"a\\\"b", L"a\\\\\\\"b"},                      // one backslash before a quote: three
        {L"a\\\\\"b", L"a\\\\\\\\\\\"b"},                // two backslashes before a quote: five
        {L"\\\\server\\share", L"\\\\server\\share"},
        {L"\u6570\u636e \u76ee\u5f55", L"\"\u6570\u636e \u76ee\u5f55\""},
    };
    for (const auto& c : cases) EXPECT_EQ(quote_argument(c.arg), c.quoted) << test::show(c.arg);
}

TEST(BuildCommandLine, ProgramInQuotesThenArguments) {
    const std::vector<std::wstring> args = {L"-m", L"vellumorph_app", L"gui", L""};
    EXPECT_EQ(build_command_line(L"C:\\d\\python.exe", args), L"\"C:\\d\\python.exe\" -m vellumorph_app gui \"\"");
}

TEST(SplitCommandLine, RulesOfTheCRuntime) {
    struct Case {
        std::wstring line;
        std::vector<std::wstring> parts;
    };
    const Case cases[] = {
        {L"\"C:\\a b\\x.exe\" convert \"C:\\My Docs\\f.txt\"", {L"C:\\a b\\x.exe", L"convert", L"C:\\My Docs\\f.txt"}},
        {L"x.exe", {L"x.exe"}},
        {L"x.exe   ", {L"x.exe"}},
        {L"x.exe \t gui\t--debug", {L"x.exe", L"gui", L"--debug"}},
        {L"C:\\a\\\"b c\"\\x.exe arg", {L"C:\\a\\b c\\x.exe", L"arg"}},  // program name: backslashes literal
        {L"x.exe \"\"", {L"x.exe", L""}},
        {L"x.exe \"", {L"x.exe", L""}},                   // quoting open at the end still makes an argument
        {L"x.exe a\\\\b", {L"x.exe", L"a\\\\b"}},         // backslashes without a quote are literal
        {L"x.exe a\\\\\\\"b", {L"x.exe", L"a\\\"b"}},     // three backslashes and a quote
        {L"x.exe a\\\\\"b c\"", {L"x.exe", L"a\\b c"}},   // two backslashes then a toggling quote
        {L"x.exe \"a\"\"b\"", {L"x.exe", L"a\"b"}},       // doubled quote inside quotes
        {L"x.exe \"a b\"c d", {L"x.exe", L"a bc", L"d"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_command_line(c.line), c.parts) << test::show(c.line);
}

// A process started without a command line stands for the executable alone: nothing to
// pass on to the application.
TEST(SplitCommandLine, EmptyLineHasNoElements) { EXPECT_TRUE(split_command_line(L"").empty()); }

TEST(SplitCommandLine, InvertsQuoting) {
    for (const auto& args : test::quoting_cases()) {
        const auto line = build_command_line(L"C:\\Program Files\\x.exe", args);
        auto parts = split_command_line(line);
        ASSERT_FALSE(parts.empty());
        EXPECT_EQ(parts.front(), L"C:\\Program Files\\x.exe");
        parts.erase(parts.begin());
        EXPECT_EQ(parts, args) << test::show(line);
    }
}

}  // namespace
}  // namespace vm
