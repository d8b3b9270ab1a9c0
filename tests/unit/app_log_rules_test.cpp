// The pure decisions of the windowless app's log: names and rotation, the launcher's lines,
// whole lines from two streams, the end of standard error, and the notice of a failed run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/app_log_rules.h"

namespace vm {
namespace {

using Lines = std::vector<std::string>;

TEST(AppLogFiles, AreNamedByAgeAndRotatedBeforeTheyWouldOverflow) {
    EXPECT_EQ(log_file_name(0), L"app.log");
    EXPECT_EQ(log_file_name(1), L"app.1.log");
    EXPECT_EQ(log_file_name(4), L"app.4.log");
    const LogLimits limits{.files = 5, .file_bytes = 100};
    struct Case { std::uint64_t size; std::size_t incoming; bool rotated; };
    constexpr Case kCases[] = {
        {0, 10, false},   {90, 10, false}, {91, 10, true},
        {0, 500, false},  // an empty log takes what comes, however much
        {100, 0, false},  {100, 1, true},
    };
    for (const auto& c : kCases) EXPECT_EQ(log_needs_rotation(c.size, c.incoming, limits), c.rotated) << c.size << " + " << c.incoming;
    // The default bound: five files of 4 MiB.
    EXPECT_EQ(LogLimits{}.files, 5u);
    EXPECT_EQ(LogLimits{}.file_bytes, 4u << 20);
}

TEST(AppLogFiles, LauncherLinesCarryThePrefixAndTheTime) {
    const std::string time = "2025-01-31 08:05:09";
    EXPECT_EQ(log_header(time, "\"C:\\P\\pythonw.exe\" -m vellumorph_app gui"),
              "[Vellumorph] 2025-01-31 08:05:09 \"C:\\P\\pythonw.exe\" -m vellumorph_app gui\n");
    EXPECT_EQ(log_continued(time, "\"C:\\P\\pythonw.exe\" -m vellumorph_app gui"),
              "[Vellumorph] 2025-01-31 08:05:09 \"C:\\P\\pythonw.exe\" -m vellumorph_app gui (continued)\n");
    EXPECT_EQ(log_exit(time, 3), "[Vellumorph] 2025-01-31 08:05:09 exit code 3\n");
    EXPECT_EQ(log_exit(time, 0xC0000005), "[Vellumorph] 2025-01-31 08:05:09 exit code -1073741819\n");
    EXPECT_EQ(log_failure(time, "启动 vellumorph_app GUI 失败: x (os error 2)"),
              "[Vellumorph] 2025-01-31 08:05:09 启动 vellumorph_app GUI 失败: x (os error 2)\n");
}

TEST(LineJoiner, HandsOnWholeLinesOnly) {
    LineJoiner joiner;
    EXPECT_EQ(joiner.take("abc"), "");
    EXPECT_EQ(joiner.take("def\nghi"), "abcdef\n");
    EXPECT_EQ(joiner.take("\n\nj"), "ghi\n\n");
    EXPECT_EQ(joiner.take("k\r\nl\nm"), "jk\r\nl\n");
    EXPECT_EQ(joiner.rest(), "m\n");
    EXPECT_EQ(joiner.rest(), "");
    EXPECT_EQ(joiner.take(""), "");
}

TEST(LineJoiner, ALineWithoutEndIsHandedOnOnceItIsTooLong) {
    LineJoiner joiner;
    const std::string piece(LineJoiner::kLongestLine, 'a');
    EXPECT_EQ(joiner.take(piece), "");
    EXPECT_EQ(joiner.take("b"), piece + "b");
    EXPECT_EQ(joiner.take("c\n"), "c\n");
}

TEST(ErrorTail, KeepsTheLastLinesOfWhatCame) {
    ErrorTail tail;
    EXPECT_FALSE(tail.any());
    tail.add("");
    EXPECT_FALSE(tail.any());
    for (int i = 1; i <= 30; ++i) tail.add("line " + std::to_string(i) + "\r\n");
    tail.add("last, with");
    tail.add("out its end");
    EXPECT_TRUE(tail.any());
    Lines expected;
    for (int i = 12; i <= 30; ++i) expected.push_back("line " + std::to_string(i));
    expected.push_back("last, without its end");
    EXPECT_EQ(tail.lines(), expected);
}

TEST(ErrorTail, LeavesOutEmptyLinesAtTheEnd) {
    ErrorTail tail;
    tail.add("Traceback\n  File x\nError: y\n\n \r\n\t\n");
    EXPECT_EQ(tail.lines(), (Lines{"Traceback", "  File x", "Error: y"}));
    ErrorTail blank;
    blank.add("\n\n");
    EXPECT_TRUE(blank.any());  // something was written, even if nothing shows
    EXPECT_TRUE(blank.lines().empty());
}

TEST(ErrorTail, KeepsOnlyTheStartOfAnEndlessLine) {
    ErrorTail tail;
    const std::string huge(3 * ErrorTail::kKeptBytes, 'z');
    tail.add(huge.substr(0, 5000));
    tail.add(huge.substr(5000) + "\nnext\n");
    EXPECT_EQ(tail.lines(), (Lines{std::string(ErrorTail::kKeptBytes, 'z'), "next"}));
}

TEST(ErrorTail, WholeCharactersDropASequenceCutShort) {
    struct Case { std::string text, whole; };
    const Case kCases[] = {
        {"abc", "abc"},
        {"ab\xe4\xb8\xad", "ab\xe4\xb8\xad"},  // 中, whole
        {"ab\xe4\xb8", "ab"},                  // its first two bytes
        {"ab\xe4", "ab"},
        {"\xc3\xa9", "\xc3\xa9"},
        {"a\xc3", "a"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"\xf0\x9f\x98", ""},
        {"", ""},
        // 中 in GBK ends like a sequence cut short: not UTF-8 either way, so the caller
        // reads the whole line in the system's code page.
        {"\xd6\xd0", "\xd6"},
    };
    for (const auto& c : kCases) EXPECT_EQ(whole_characters(c.text), c.whole);
}

TEST(FailedRun, OnlyANonZeroCodeWithStandardErrorOutput) {
    EXPECT_TRUE(run_failed(1, true));
    EXPECT_TRUE(run_failed(0xC0000005, true));
    EXPECT_FALSE(run_failed(0, true));
    EXPECT_FALSE(run_failed(3, false));
}

TEST(FailedRun, NoticeInABoxAndOnTheConsole) {
    const auto notice = failed_run_notice(3, {"Traceback (most recent call last):", "RuntimeError: x"}, "C:\\D\\logs\\app.log");
    EXPECT_EQ(notice_box_text(notice),
              "程序意外退出（退出码 3），错误输出的最后几行:\n\n"
              "Traceback (most recent call last):\n"
              "RuntimeError: x\n\n"
              "完整日志: C:\\D\\logs\\app.log");
    EXPECT_EQ(notice_console_text(notice),
              "[Vellumorph] 程序意外退出（退出码 3），错误输出的最后几行:\n"
              "Traceback (most recent call last):\n"
              "RuntimeError: x\n"
              "[Vellumorph] 完整日志: C:\\D\\logs\\app.log\n");
    // Nothing to show but blank lines: the code and the log.
    const auto bare = failed_run_notice(0xFFFFFFFF, {}, "L");
    EXPECT_EQ(notice_box_text(bare), "程序意外退出（退出码 -1）。\n\n完整日志: L");
    EXPECT_EQ(notice_console_text(bare), "[Vellumorph] 程序意外退出（退出码 -1）。\n[Vellumorph] 完整日志: L\n");
}

TEST(FailedRun, LinesAreCutToFit) {
    const std::string wide_chars = [] {
        std::string s;
        for (std::size_t i = 0; i < kShownLineLength + 5; ++i) s += "中";
        return s;
    }();
    std::string just_fits;
    for (std::size_t i = 0; i < kShownLineLength; ++i) just_fits += "é";
    const auto notice = failed_run_notice(1, {std::string(200, 'x'), wide_chars, just_fits, "a\tb\x1b[31mred\x7f\r"}, "L");
    ASSERT_EQ(notice.lines.size(), 4u);
    EXPECT_EQ(notice.lines[0], std::string(kShownLineLength, 'x') + "…");
    EXPECT_EQ(notice.lines[1], wide_chars.substr(0, kShownLineLength * 3) + "…");
    EXPECT_EQ(notice.lines[2], just_fits);
    // Control characters (a colour escape, a carriage return) do not reach the box; a tab does.
    EXPECT_EQ(notice.lines[3], "a\tb[31mred");
}

}  // namespace
}  // namespace vm
