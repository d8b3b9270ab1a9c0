// The launcher built for another app (other_app.h: a display name in Chinese, a module in a
// package, Python 3.12, another uv release pinned by its archive's digest): every name,
// version and path that a start shows, writes or runs is that app's, through a whole first
// start, a warm start, the failure report, the configuration file and the offline folder
// (its version resource: program_resources_test.cpp).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "other_app.h"
#include "support/json_lines.h"
#include "support/mirror_world.h"
#include "support/sysrun.h"
#include "system/install_folder.h"

namespace vm {
namespace {

const std::string kPrefix = std::string("[") + VM_OTHER_APP_NAME + "] ";
const std::wstring kFolder = test::wide(VM_OTHER_APP_FOLDER);
const std::wstring kExe = test::wide(VM_OTHER_EXE_NAME) + L".exe";
const std::string kPython = VM_OTHER_PYTHON_VERSION;
const std::string kUv = VM_OTHER_UV_VERSION;
// The interpreter the stand-in uv installs for 3.12, and its build in the mirror world.
const std::string kInterpreter = "cpython-3.12.12-windows-x86_64-none";
const std::wstring kBuild = L"20251120\\cpython-3.12.12+20251120-x86_64-pc-windows-msvc-install_only_stripped.tar.gz";
const std::string kAllDead = R"("dead": ["code", "proxy_a", "proxy_b", "domestic_index", "public_index"])";

class OtherApp : public test::InstallFolder {
protected:
    void SetUp() override {
        install(kExe, kExe, kFolder);
        // The app: a module inside a package, with a dependency that has a wheel per Python.
        std::wstring module = app_ = dir_ + L"\\apps\\" + kFolder;
        for (std::string_view rest = VM_OTHER_APP_MODULE;;) {
            const auto dot = rest.find('.');
            module += L"\\" + test::wide(std::string(rest.substr(0, dot)));
            test::make_dirs(module);
            test::write_file(module + L"\\__init__.py", "");
            if (dot == std::string_view::npos) break;
            rest.remove_prefix(dot + 1);
        }
        test::write_file(module + L"\\__main__.py", "print('hi')\n");
        test::write_file(app_ + L"\\pyproject.toml", "[project]\nname = \"" + std::string(VM_OTHER_APP_FOLDER) +
                                                         "\"\nversion = \"1.0\"\ndependencies = [\"vellum-imaging\"]\n");
    }

    std::string line(const std::string& text) const { return kPrefix + text; }
    std::string data() const { return test::utf8(data_); }
    std::string stand_in_uv() const { return file(test::bin_dir() + L"\\uv-" + test::wide(kUv) + L"\\uv.exe"); }

    // The steps after uv, as every first start of this app shows them.
    std::vector<std::string> environment_lines(const std::string& python_source, const std::string& app_source) const {
        return {line("正在安装 Python " + kPython + "（首次约 1~3 分钟，取决于网络）..."),
                line(python_source + " Python " + kPython + " ..."),
                line("Python 环境就绪: " + data() + "\\venv"),
                line("正在安装依赖（首次运行或 app 源码变化）..."),
                line(app_source),
                line("依赖安装完成")};
    }

    // The interpreter, the environment and the app launch are this app's.
    void expect_app_environment(const std::vector<test::Json>& calls) {
        const std::string managed = data() + "\\python\\" + kInterpreter;
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[0]["args"].strings(), (std::vector<std::string>{"python", "install", kPython}));
        EXPECT_EQ(calls[1]["args"].strings(),
                  (std::vector<std::string>{"venv", "--python", managed + "\\python.exe", "--allow-existing", data() + "\\venv"}));
        EXPECT_EQ(calls[2]["args"].strings().at(0), "pip");
        EXPECT_NE(file(data_ + L"\\venv\\pyvenv.cfg").find("version_info = 3.12.12\n"), std::string::npos);
        const auto runs = app_runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0]["exe"].text, managed + "\\pythonw.exe");
        EXPECT_EQ(runs[0]["args"].strings(), (std::vector<std::string>{"-m", VM_OTHER_APP_MODULE, "gui"}));
    }

    std::wstring app_;
};

// A whole first start with the edition from the configuration file, then a warm start.
TEST_F(OtherApp, FirstAndWarmStartSpeakForTheApp) {
    test::write_file(dir_ + L"\\kestrune.config.toml", "net = \"en\"\n");
    const auto first = start({});
    ASSERT_EQ(first.exit_code, 0u) << first.err;
    std::vector<std::string> expected = {
        line("网络偏好: 国际（配置文件 kestrune.config.toml）"),
        line("首次运行（国际网络优先），正在下载 uv " + kUv + " ..."),
        line("  镜像: " + test::kUpstreamBase),
        line("uv 就绪: " + data() + "\\uv\\uv.exe"),
    };
    for (auto& more : environment_lines("使用国际网络下载安装", "使用国际网络安装依赖 ...")) expected.push_back(std::move(more));
    EXPECT_EQ(lines(first.err), expected) << first.err;
    EXPECT_EQ(first.out, "");

    // The release this build pins, from that release's path, recorded beside it.
    const auto requests = test::requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].find("/astral-sh/uv/releases/download/" + kUv + "/uv-x86_64-pc-windows-msvc.zip"), std::string::npos)
        << requests[0];
    EXPECT_EQ(file(uv_exe()), stand_in_uv());
    EXPECT_EQ(file(data_ + L"\\uv\\uv.version"), kUv + "\n");
    expect_app_environment(uv_calls());

    const auto warm = start({});
    EXPECT_EQ(warm.exit_code, 0u);
    EXPECT_EQ(lines(warm.err), std::vector<std::string>{line("网络偏好: 国际（配置文件 kestrune.config.toml）")});
    EXPECT_TRUE(uv_calls().empty());
    EXPECT_EQ(app_runs().size(), 1u);
}

TEST_F(OtherApp, FailureReportNamesTheAppAndItsFolder) {
    test::write_file(dir_ + L"\\.kestrune", "");
    const auto result = start();
    EXPECT_EQ(result.exit_code, 1u);
    const std::string folder = ".kestrune\\" + std::string(VM_OTHER_APP_FOLDER);
    EXPECT_EQ(result.err, "\n" + line("启动失败: 无法创建数据目录 " + test::utf8(dir_) + "\\" + folder + ": " +
                                      test::os_text(ERROR_ALREADY_EXISTS)) + "\n" +
                              line("排查提示：检查网络后重试；或设置 KESTRUNE_NET=cn / =en 强制指定网络；") + "\n" +
                              line("或删除 exe 旁的 " + folder + " 目录后重试。") + "\n");
}

// The offline folder made for this app: its uv release, its Python's build and the wheels for
// that Python; the network is never touched.
TEST_F(OtherApp, OfflineFolderServesTheApp) {
    const std::wstring offline = dir_ + L"\\kestrune-offline";
    test::make_dirs(offline + L"\\python\\20251120");
    test::make_dirs(offline + L"\\wheels");
    test::copy_file(test::mirror_archive(L"uv-" + test::wide(kUv) + L".zip"), offline + L"\\uv-x86_64-pc-windows-msvc.zip");
    test::copy_file(test::mirror_world_dir() + L"\\files\\" + kBuild, offline + L"\\python\\" + kBuild);
    for (const auto& wheel : test::folder_names(test::mirror_world_dir() + L"\\wheels")) {
        test::copy_file(test::mirror_world_dir() + L"\\wheels\\" + wheel, offline + L"\\wheels\\" + wheel);
    }
    test::set_world(kAllDead);
    const auto first = start({});
    ASSERT_EQ(first.exit_code, 0u) << first.err;
    std::vector<std::string> expected = {line("使用离线目录 kestrune-offline 安装 uv " + kUv + " ..."),
                                         line("uv 就绪: " + data() + "\\uv\\uv.exe")};
    for (auto& more : environment_lines("使用离线目录 kestrune-offline 安装", "使用离线目录 kestrune-offline 安装依赖 ..."))
        expected.push_back(std::move(more));
    EXPECT_EQ(lines(first.err), expected) << first.err;
    EXPECT_EQ(test::requests(), std::vector<std::string>{}) << "a host saw a connection";
    EXPECT_EQ(file(uv_exe()), stand_in_uv());
    expect_app_environment(uv_calls());
    // The dependency came as the wheel for this app's Python.
    const auto installed = file(data_ + L"\\venv\\Lib\\site-packages\\" + kFolder + L".installed");
    EXPECT_NE(installed.find("vellum_imaging-2.1.0-cp312-cp312-win_amd64.whl"), std::string::npos) << installed;
}

}  // namespace
}  // namespace vm
