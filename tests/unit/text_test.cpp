#include <gtest/gtest.h>

#include "base/text.h"

namespace vm {
namespace {

TEST(Text, Utf16ToUtf8ReplacesUnpairedSurrogates) {
    struct Case {
        std::wstring in;
        std::string out;
    };
    const Case cases[] = {
        {L"C:\\tools", "C:\\tools"},
        {L"\u6570\u636e", "数据"},
        {std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80"},     // a pair: one code point
        {std::wstring{L'a', wchar_t(0xD800), L'b'}, "a\xEF\xBF\xBD" "b"},          // lone high surrogate
        {std::wstring{wchar_t(0xDC00)}, "\xEF\xBF\xBD"},                            // lone low surrogate
        {std::wstring{wchar_t(0xD800)}, "\xEF\xBF\xBD"},                            // high surrogate at the end
    };
    for (const auto& c : cases) EXPECT_EQ(to_utf8(c.in), c.out);
}

TEST(Text, Utf8ToUtf16ReplacesEachMaximalInvalidSubpart) {
    EXPECT_EQ(to_utf16("启动"), L"\u542f\u52a8");
    EXPECT_EQ(to_utf16("\xF0\x9F\x98\x80"), (std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}));
    // A truncated three-byte sequence is one replacement, the stray byte another.
    EXPECT_EQ(to_utf16("a\xE5\x90" "b\xFF"), L"a\uFFFDb\uFFFD");
    // Overlong and surrogate encodings are invalid.
    EXPECT_EQ(to_utf16("\xC0\xAF"), L"\uFFFD\uFFFD");
    EXPECT_EQ(to_utf16("\xED\xA0\x80"), L"\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(utf8_lossy("ok\xFE"), "ok\xEF\xBF\xBD");
    EXPECT_TRUE(is_valid_utf8("网络 ok"));
    EXPECT_FALSE(is_valid_utf8("\xE3\x80"));
    EXPECT_FALSE(is_valid_utf16(std::wstring{wchar_t(0xDFFF)}));
}

TEST(Text, FillReplacesPlaceholdersInOrder) {
    EXPECT_EQ(fill("镜像 {} 下载失败", {"https://x/y"}), "镜像 https://x/y 下载失败");
    EXPECT_EQ(fill("{}失败（退出码 {}），请检查网络后重试", {"安装依赖", "2"}), "安装依赖失败（退出码 2），请检查网络后重试");
    // Braces in an argument are not placeholders; missing arguments leave the rest alone.
    EXPECT_EQ(fill("{} and {}", {"{}"}), "{} and {}");
}

TEST(Text, JoinAddsOneSeparatorAndKeepsDotDot) {
    EXPECT_EQ(join(L"C:\\tools", L"apps"), L"C:\\tools\\apps");
    EXPECT_EQ(join(L"C:\\", L"UV_CACHE"), L"C:\\UV_CACHE");
    EXPECT_EQ(join(L"", L"apps"), L"apps");
    EXPECT_EQ(join(L"D:\\repo\\out", L".."), L"D:\\repo\\out\\..");
}

TEST(Text, ParentOf) {
    EXPECT_EQ(parent_of(L"C:\\tools\\launcher.exe"), L"C:\\tools");
    EXPECT_EQ(parent_of(L"C:\\launcher.exe"), L"C:\\");
    EXPECT_EQ(parent_of(L"\\\\?\\C:\\launcher.exe"), L"\\\\?\\C:\\");
    EXPECT_EQ(parent_of(L"launcher.exe"), L"");
}

TEST(Text, ExitCodesShowAsSigned32Bit) {
    EXPECT_EQ(signed_code(2), "2");
    EXPECT_EQ(signed_code(0xC0000005u), "-1073741819");
    EXPECT_EQ(signed_code(0xFFFFFFFFu), "-1");
}

}  // namespace
}  // namespace vm
