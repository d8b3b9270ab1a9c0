#include <gtest/gtest.h>

#include "base/error.h"
#include "base/product.h"
#include "start/output_rules.h"

namespace vm {
namespace {

std::string fake_os_text(std::uint32_t code) { return "拒绝访问。 (os error " + std::to_string(code) + ")"; }

TEST(LaunchError, ChainRendersOutermostFirst) {
    const auto os_alone = LaunchError::os(3);
    EXPECT_EQ(os_alone.render(fake_os_text), "拒绝访问。 (os error 3)");

    auto wrapped = LaunchError::os(5).context("无法创建数据目录 C:\\tools\\.kestrune\\vellumorph");
    EXPECT_EQ(wrapped.render(fake_os_text), "无法创建数据目录 C:\\tools\\.kestrune\\vellumorph: 拒绝访问。 (os error 5)");
    EXPECT_EQ(wrapped.os_code(), 5u);

    auto deep = LaunchError::message("HTTP 404 Not Found").context("镜像 https://a 下载失败");
    EXPECT_EQ(deep.render(fake_os_text), "镜像 https://a 下载失败: HTTP 404 Not Found");
    EXPECT_FALSE(deep.os_code());
    EXPECT_EQ(std::move(deep).context("outer").render(fake_os_text), "outer: 镜像 https://a 下载失败: HTTP 404 Not Found");
}

TEST(FailureReport, HasEmptyLineChainAndBothHints) {
    EXPECT_EQ(failure_report("安装依赖失败（退出码 1），请检查网络后重试"),
              "\n"
              "[Vellumorph] 启动失败: 安装依赖失败（退出码 1），请检查网络后重试\n"
              "[Vellumorph] 排查提示：检查网络后重试；或设置 KESTRUNE_NET=cn / =en 强制指定网络；\n"
              "[Vellumorph] 或删除 exe 旁的 .kestrune\\vellumorph 目录后重试。\n");
}

// The last hint names the data folder that a reset deletes: a per-user one by its path, and
// none at all when no place could hold one.
TEST(FailureReport, LastHintNamesTheDataFolderInUse) {
    const std::string chain = "安装依赖失败（退出码 1），请检查网络后重试";
    const std::string head = "\n[Vellumorph] 启动失败: " + chain + "\n[Vellumorph] 排查提示：检查网络后重试；或设置 KESTRUNE_NET=cn / =en 强制指定网络；\n";
    EXPECT_EQ(failure_report(chain, {}), head + "[Vellumorph] 或删除 exe 旁的 .kestrune\\vellumorph 目录后重试。\n");
    EXPECT_EQ(failure_report(chain, {ReportedDataDir::Place::elsewhere, "C:\\Users\\li\\AppData\\Local\\kestrune\\vellumorph\\b5d1c3a8"}),
              head + "[Vellumorph] 或删除 C:\\Users\\li\\AppData\\Local\\kestrune\\vellumorph\\b5d1c3a8 目录后重试。\n");
    EXPECT_EQ(failure_report(chain, {ReportedDataDir::Place::none, {}}), head + "[Vellumorph] 或将程序放到可写入的文件夹后重试。\n");
}

TEST(FailureReport, InABoxHasTheSameLinesWithoutThePrefix) {
    EXPECT_EQ(failure_box_text("启动 vellumorph_app GUI 失败: 拒绝访问。 (os error 5)", {}),
              "启动失败: 启动 vellumorph_app GUI 失败: 拒绝访问。 (os error 5)\n"
              "排查提示：检查网络后重试；或设置 KESTRUNE_NET=cn / =en 强制指定网络；\n"
              "或删除 exe 旁的 .kestrune\\vellumorph 目录后重试。");
}

TEST(ConsoleLines, PrefixedLineFormat) {
    EXPECT_EQ(message_prefix(), "[Vellumorph]");
    EXPECT_EQ(prefixed_line("依赖安装完成"), "[Vellumorph] 依赖安装完成\n");
}

// Only a launcher alone on a window of its own, on the screen, with the keyboard as its input
// keeps the window for the user to read the report.
TEST(FailureReport, WindowIsHeldOnlyWhenItWouldCloseUnread) {
    struct Case { std::uint32_t attached; bool visible, input; bool held; };
    constexpr Case kCases[] = {
        {1, true, true, true},     // double-click
        {2, true, true, false},    // a shell shares the console
        {0, false, false, false},  // no console
        {1, false, true, false},   // hidden window
        {1, true, false, false},   // input redirected
    };
    for (const auto& c : kCases) EXPECT_EQ(should_hold_window(c.attached, c.visible, c.input), c.held) << c.attached << c.visible << c.input;
}

}  // namespace
}  // namespace vm
