// A new build of the launcher over an install that an earlier build made (the same app):
// build B pins another uv release and another Python than build A. B replaces uv once, makes
// the environment again with its Python and installs the app into it; its next start is warm.
// A failed replacement leaves A's install working, a rebuild cut short is finished by the next
// start, and an install from before uv's release was recorded counts as uv 0.11.28.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json_lines.h"
#include "support/mirror_world.h"
#include "support/sysrun.h"
#include "system/install_folder.h"

namespace vm {
namespace {

const std::wstring kBuildA = L"vellumorph.exe";       // uv 0.11.28, Python 3.13
const std::wstring kBuildB = L"vellumorph-next.exe";  // uv 0.11.30, Python 3.12
const std::string kPrefix = "[Vellumorph] ";

class NewBuild : public test::InstallFolder {
protected:
    void SetUp() override {
        install(L"vellumorph.exe", kBuildA, L"vellumorph");
        test::write_app_sources(dir_);
    }

    std::string line(const std::string& text) const { return kPrefix + text; }
    std::string data() const { return test::utf8(data_); }

    // The lines of a start, without the edition summary that every start prints.
    static std::vector<std::string> step_lines(const std::string& err) {
        auto out = lines(err);
        std::erase_if(out, [](const std::string& l) { return l.starts_with("[Vellumorph] 网络偏好"); });
        return out;
    }

    // Build A's first start: uv 0.11.28, an environment of Python 3.13.
    void first_start_of_a() {
        const auto first = start();
        ASSERT_EQ(first.exit_code, 0u) << first.err;
        ASSERT_EQ(file(data_ + L"\\uv\\uv.version"), "0.11.28\n");
        ASSERT_NE(file(data_ + L"\\venv\\pyvenv.cfg").find("version_info = 3.13.14\n"), std::string::npos);
        uv_calls();
        app_runs();
    }

    // A warm start: nothing but the edition summary, no uv, the app once.
    void expect_warm() {
        const auto warm = start();
        EXPECT_EQ(warm.exit_code, 0u) << warm.err;
        EXPECT_EQ(step_lines(warm.err), std::vector<std::string>{}) << warm.err;
        EXPECT_TRUE(uv_calls().empty());
        EXPECT_EQ(app_runs().size(), 1u);
    }

    // Folders that an environment was set aside in.
    std::vector<std::wstring> set_aside() const {
        std::vector<std::wstring> found;
        for (const auto& name : test::folder_names(data_)) {
            if (name.starts_with(L"venv.")) found.push_back(name);
        }
        return found;
    }

    std::string uv_of(const std::wstring& folder) const { return file(test::bin_dir() + folder + L"\\uv.exe"); }

    // Build B's interpreter, environment and app install, as every start that makes them shows.
    std::vector<std::string> environment_lines() const {
        return {line("正在安装 Python 3.12（首次约 1~3 分钟，取决于网络）..."),
                line("使用国内网络下载安装 Python 3.12 ..."),
                line("Python 环境就绪: " + data() + "\\venv"),
                line("正在安装依赖（首次运行或 app 源码变化）..."),
                line("使用国内网络安装依赖 ..."),
                line("依赖安装完成")};
    }
};

TEST_F(NewBuild, AnotherUvAndPythonAreReplacedOnceThenTheStartIsWarm) {
    first_start_of_a();
    // A package of the old interpreter: it must not reach the new environment.
    const std::wstring old_package = data_ + L"\\venv\\Lib\\site-packages\\for_3_13.pyd";
    test::write_file(old_package, "cp313");
    replace_launcher(kBuildB);
    const auto update = start();
    ASSERT_EQ(update.exit_code, 0u) << update.err;
    std::vector<std::string> expected = {
        line("已安装的 uv 0.11.28 不是本程序所需的 uv 0.11.30，正在更换 ..."),
        line("更换 uv（国内网络优先），正在下载 uv 0.11.30 ..."),
        line("  镜像: " + test::kProxyABase),
        line("uv 就绪: " + data() + "\\uv\\uv.exe"),
        line("Python 环境由 Python 3.13.14 创建，本程序需要 Python 3.12，正在重建 ..."),
    };
    for (auto& more : environment_lines()) expected.push_back(std::move(more));
    EXPECT_EQ(step_lines(update.err), expected) << update.err;
    EXPECT_EQ(file(uv_exe()), uv_of(L"\\uv-0.11.30"));
    EXPECT_EQ(file(data_ + L"\\uv\\uv.version"), "0.11.30\n");

    // A new environment of the new interpreter, the app installed into it and launched with it;
    // the old environment is gone, the old interpreter stays where uv keeps it.
    const std::string managed = data() + "\\python\\cpython-3.12.12-windows-x86_64-none";
    const auto calls = uv_calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0]["args"].strings(), (std::vector<std::string>{"python", "install", "3.12"}));
    EXPECT_EQ(calls[1]["args"].strings(),
              (std::vector<std::string>{"venv", "--python", managed + "\\python.exe", "--allow-existing", data() + "\\venv"}));
    EXPECT_EQ(calls[2]["args"].strings().at(0), "pip");
    EXPECT_NE(file(data_ + L"\\venv\\pyvenv.cfg").find("version_info = 3.12.12\n"), std::string::npos);
    EXPECT_FALSE(test::path_exists(old_package));
    EXPECT_EQ(set_aside(), std::vector<std::wstring>{});
    EXPECT_TRUE(test::path_exists(data_ + L"\\python\\cpython-3.13.14-windows-x86_64-none\\python.exe"));
    const auto runs = app_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["exe"].text, managed + "\\pythonw.exe");

    expect_warm();
}

// An install made before the release beside uv.exe was recorded: every launcher then pinned
// uv 0.11.28, so a build that pins it too starts warm, and one that pins another replaces it.
TEST_F(NewBuild, AnInstallWithoutARecordCountsAsUv0_11_28) {
    first_start_of_a();
    test::remove_tree(data_ + L"\\uv\\uv.version");
    expect_warm();
    EXPECT_FALSE(test::path_exists(data_ + L"\\uv\\uv.version"));

    replace_launcher(kBuildB);
    const auto update = start();
    ASSERT_EQ(update.exit_code, 0u) << update.err;
    const auto got = step_lines(update.err);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], line("已安装的 uv 0.11.28 不是本程序所需的 uv 0.11.30，正在更换 ..."));
    EXPECT_EQ(file(data_ + L"\\uv\\uv.version"), "0.11.30\n");
}

// No source has the new release: the start fails with a report that says so, and A's uv and
// environment are untouched, so build A still starts warm.
TEST_F(NewBuild, AFailedReplacementLeavesTheInstallWorking) {
    first_start_of_a();
    const std::string uv_before = file(uv_exe());
    test::set_world(R"("uv": {"proxy_a": {"status": 404}, "proxy_b": {"status": 404}, "code": {"status": 404}})");
    replace_launcher(kBuildB);
    const auto update = start();
    EXPECT_EQ(update.exit_code, 1u);
    EXPECT_NE(update.err.find("\n" + line("启动失败: 更换 uv 0.11.30 失败，已安装的 uv 0.11.28 保持不变: 镜像 " + test::kUpstreamBase +
                                          " 下载失败: HTTP 404 Not Found") + "\n"),
              std::string::npos)
        << update.err;
    EXPECT_EQ(file(uv_exe()), uv_before);
    EXPECT_EQ(file(data_ + L"\\uv\\uv.version"), "0.11.28\n");
    EXPECT_TRUE(uv_calls().empty());
    EXPECT_TRUE(app_runs().empty());
    for (const auto& name : test::folder_names(data_ + L"\\uv")) {
        EXPECT_TRUE(name == L"uv.exe" || name == L"uv.version") << test::utf8(name);
    }

    replace_launcher(kBuildA);
    expect_warm();
}

// B's start ends half-way through making the new environment (window closed, power cut): the
// next start makes it, installs the app and removes the environment that was set aside.
TEST_F(NewBuild, ARebuildCutShortIsFinishedByTheNextStart) {
    first_start_of_a();
    replace_launcher(kBuildB);
    const auto cut = start({{L"KESTRUNE_NET", L"cn"}, {L"FAKE_UV_CUT", L"venv"}});
    EXPECT_NE(cut.exit_code, 0u);
    EXPECT_EQ(set_aside().size(), 1u);
    EXPECT_TRUE(app_runs().empty());
    uv_calls();

    const auto next = start();
    ASSERT_EQ(next.exit_code, 0u) << next.err;
    EXPECT_EQ(step_lines(next.err), environment_lines()) << next.err;
    EXPECT_EQ(set_aside(), std::vector<std::wstring>{});
    EXPECT_NE(file(data_ + L"\\venv\\pyvenv.cfg").find("version_info = 3.12.12\n"), std::string::npos);
    EXPECT_EQ(app_runs().size(), 1u);
    uv_calls();
    expect_warm();
}

}  // namespace
}  // namespace vm
