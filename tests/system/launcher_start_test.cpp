// Whole starts of the real launcher executable.
#include <windows.h>

#include <gtest/gtest.h>

#include "support/sysrun.h"

namespace vm {
namespace {

// The main test launcher's hosts are the mirror world's, which tests running at the same time
// may be counting connections on: starts here that go on past their data folder reach the
// network only through a proxy that refuses at once.
const std::pair<std::wstring, std::wstring> kNoNetwork = {L"HTTPS_PROXY", L"http://127.0.0.1:1"};

const std::string kHints =
    "[Vellumorph] 排查提示：检查网络后重试；或设置 KESTRUNE_NET=cn / =en 强制指定网络；\n"
    "[Vellumorph] 或删除 exe 旁的 .kestrune\\vellumorph 目录后重试。\n";

class LauncherStart : public ::testing::Test {
protected:
    void SetUp() override { dir_ = test::fresh_dir(test::wide(::testing::UnitTest::GetInstance()->current_test_info()->name())); }
    std::wstring dir_;
};

TEST_F(LauncherStart, FileNamedKestruneEndsWithTheReportAndExitOne) {
    const auto exe = test::install_launcher(dir_);
    test::write_file(dir_ + L"\\.kestrune", "");
    const auto result = test::run({.program = exe});
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "\n[Vellumorph] 启动失败: 无法创建数据目录 " + test::utf8(dir_) + "\\.kestrune\\vellumorph: " +
                              test::os_text(ERROR_ALREADY_EXISTS) + "\n" + kHints);
}

TEST_F(LauncherStart, NoStandardErrorMakesNothingFail) {
    const auto exe = test::install_launcher(dir_);
    test::write_file(dir_ + L"\\.kestrune", "");
    const auto result = test::run({.program = exe, .no_stderr = true});
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_EQ(result.out, "");
}

TEST_F(LauncherStart, CreatesTheDataFolderInPathsWithSpacesNonAsciiAndOver260Characters) {
    // Programs cannot be started from a path over MAX_PATH, so the executable sits just
    // below it and DataDir (ExeDir + "\\.kestrune\\vellumorph") goes beyond.
    std::wstring dir = dir_ + L"\\Program Files\\\u6570\u636e \u76ee\u5f55 \u00dcn\u00efc\u00f8d\u00e9";
    while (dir.size() + 8 <= 232) dir += L"\\\u957f\u8def\u5f84 seg";
    dir += L"\\" + std::wstring(239 - dir.size(), L'x');
    test::make_dirs(dir);
    const auto exe = test::install_launcher(dir, L"vm x.exe");
    ASSERT_LT(exe.size(), 260u);
    ASSERT_GT((dir + L"\\.kestrune\\vellumorph").size(), 260u);
    const auto result = test::run({.program = exe, .env = {kNoNetwork}, .cwd = dir_});
    EXPECT_TRUE(test::path_exists(dir + L"\\.kestrune\\vellumorph")) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.find("无法创建数据目录"), std::string::npos) << result.err;
}

TEST_F(LauncherStart, ExistingDataFolderIsNoError) {
    const auto exe = test::install_launcher(dir_);
    test::make_dirs(dir_ + L"\\.kestrune\\vellumorph");
    test::write_file(dir_ + L"\\.kestrune\\vellumorph\\keep.txt", "kept");
    const auto result = test::run({.program = exe, .env = {{L"KESTRUNE_NET", L"en"}, kNoNetwork}});
    EXPECT_EQ(result.err.find("无法创建数据目录"), std::string::npos) << result.err;
    // The start goes on to the next step: its first line is the edition summary.
    EXPECT_TRUE(result.err.starts_with("[Vellumorph] 网络偏好: 国际（环境变量 KESTRUNE_NET）\n")) << result.err;
    EXPECT_EQ(test::read_file(dir_ + L"\\.kestrune\\vellumorph\\keep.txt"), "kept");
    EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace vm
