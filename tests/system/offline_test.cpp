// First starts of the real launcher with an offline folder beside it (kestrune-offline\: the
// uv release archive, an interpreter mirror tree, wheels), made from what the mirror world
// serves. A start that the folder serves never touches the network; each part that fails or
// is missing comes from the network as written, in a fixed order of lines.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/json_lines.h"
#include "support/mirror_world.h"
#include "support/sysrun.h"
#include "system/start_output.h"

namespace vm {
namespace {

using Env = std::vector<std::pair<std::wstring, std::wstring>>;

const std::string kPrefix = "[Vellumorph] ";
// Every host of the mirror world takes connections and drops them: down, yet counting.
const std::string kAllDead = R"("dead": ["code", "proxy_a", "proxy_b", "domestic_index", "public_index"])";

using test::in_order;

std::size_t count_starting(const std::vector<std::string>& lines, const std::string& start) {
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); }));
}

class OfflineFolder : public ::testing::Test {
protected:
    void SetUp() override {
        test::set_world();
        use(test::fresh_dir(L"offline-" + test::wide(::testing::UnitTest::GetInstance()->current_test_info()->name())));
    }

    // A fresh installation in `dir` with an app that has dependencies and a build backend,
    // and a complete offline folder beside the exe.
    void use(const std::wstring& dir) {
        dir_ = dir;
        app_ = test::write_app_sources(dir_);
        test::write_file(app_ + L"\\pyproject.toml",
                         "[build-system]\nrequires = [\"vellum-build>=1.0\"]\nbuild-backend = \"vellum_build\"\n\n"
                         "[project]\nname = \"vellumorph-app\"\nversion = \"1.0\"\n"
                         "dependencies = [\n    \"vellum-colors>=1.0\",\n    \"vellum-imaging\",\n]\n");
        exe_ = test::install_launcher(dir_);
        data_ = dir_ + L"\\.kestrune\\vellumorph";
        offline_ = test::write_offline_folder(dir_);
        uv_log_ = dir_ + L"\\uv.log";
        app_log_ = dir_ + L"\\app.log";
    }

    // AppDir as the launcher holds it: canonical.
    std::wstring app_dir() const {
        auto canonical = platform::final_path(app_);
        return canonical ? *canonical : app_;
    }

    std::wstring build() const { return offline_ + L"\\python\\" + test::kInterpreterBuildTag + L"\\" + test::kInterpreterBuildFile; }

    test::RunResult start(Env extra = {}, std::vector<std::wstring> args = {L"run"}) {
        Env env = {{L"FAKE_UV_LOG", uv_log_}, {L"FAKE_PYTHON_LOG", app_log_}};
        env.insert(env.end(), extra.begin(), extra.end());
        return test::run({.program = exe_, .args = std::move(args), .env = std::move(env)});
    }

    std::vector<test::Json> uv_calls() const { return test::parse_json_lines(test::read_file(uv_log_).value_or("")); }
    std::size_t app_runs() const { return test::parse_json_lines(test::read_file(app_log_).value_or("")).size(); }
    std::string line(const std::string& text) const { return kPrefix + text; }
    std::string uv_ready() const { return line("uv 就绪: " + test::utf8(data_ + L"\\uv\\uv.exe")); }

    // The lines every first start prints, in this order, whichever source served each step.
    std::vector<std::string> step_lines() const {
        return {line("正在安装 Python 3.13（首次约 1~3 分钟，取决于网络）..."), line("Python 环境就绪: " + test::utf8(data_ + L"\\venv")),
                line("正在安装依赖（首次运行或 app 源码变化）..."), line("依赖安装完成")};
    }

    std::wstring dir_, app_, exe_, data_, offline_, uv_log_, app_log_;
};

// Everything from the folder: no host sees a connection, no edition is chosen or remembered,
// and the warm start after it launches only the app.
TEST_F(OfflineFolder, ServesAWholeFirstStartWithoutTheNetwork) {
    test::set_world(kAllDead);
    const auto first = start();
    ASSERT_EQ(first.exit_code, 0u) << first.err;
    EXPECT_EQ(app_runs(), 1u);
    const std::vector<std::string> expected = {
        line("使用离线目录 kestrune-offline 安装 uv 0.11.28 ..."),
        uv_ready(),
        line("正在安装 Python 3.13（首次约 1~3 分钟，取决于网络）..."),
        line("使用离线目录 kestrune-offline 安装 Python 3.13 ..."),
        line("Python 环境就绪: " + test::utf8(data_ + L"\\venv")),
        line("正在安装依赖（首次运行或 app 源码变化）..."),
        line("使用离线目录 kestrune-offline 安装依赖 ..."),
        line("依赖安装完成"),
    };
    EXPECT_EQ(test::split_lines(first.err), expected) << first.err;
    EXPECT_EQ(test::requests(), std::vector<std::string>{}) << "a host saw a connection";
    EXPECT_FALSE(test::path_exists(data_ + L"\\net.edition"));

    // The calls: the interpreter from the folder's tree as a file URL, the environment with
    // the default edition's settings (nothing chose one), the app from the wheels alone.
    const auto calls = uv_calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0]["args"].strings(), (std::vector<std::string>{"python", "install", "3.13"}));
    std::string mirror = "file:///" + test::utf8(offline_) + "/python";
    std::replace(mirror.begin(), mirror.end(), '\\', '/');
    EXPECT_EQ(calls[0]["env"]["UV_PYTHON_INSTALL_MIRROR"].text, mirror);
    EXPECT_EQ(calls[0]["env"]["UV_PYTHON_INSTALL_DIR"].text, test::utf8(data_ + L"\\python"));
    EXPECT_EQ(calls[1]["args"].strings().at(0), "venv");
    EXPECT_TRUE(calls[1]["env"]["UV_DEFAULT_INDEX"].text.ends_with("/pypi/simple/")) << calls[1]["env"]["UV_DEFAULT_INDEX"].text;
    const std::string venv_python = test::utf8(data_ + L"\\venv\\Scripts\\python.exe");
    EXPECT_EQ(calls[2]["args"].strings(),
              (std::vector<std::string>{"pip", "install", "--offline", "--no-index", "--find-links", test::utf8(offline_ + L"\\wheels"),
                                        "--python", venv_python, test::utf8(app_dir())}));

    const auto warm = start();
    EXPECT_EQ(warm.exit_code, 0u);
    EXPECT_EQ(warm.err, "");
    EXPECT_EQ(uv_calls().size(), 3u);
    EXPECT_EQ(app_runs(), 2u);
    EXPECT_EQ(test::requests(), std::vector<std::string>{});
}

// Each part that the folder lacks or cannot serve comes from the network, after one line that
// says so; the edition is chosen right before the first network attempt, once, and only then.
TEST_F(OfflineFolder, WhatTheFolderCannotServeComesFromTheNetwork) {
    // The lines of a start in this installation, by a short name.
    const auto lines_of = [this](const std::vector<std::string>& names) {
        const std::string pinned = test::file_sha256(test::mirror_archive(L"uv.zip"));
        const std::string other = test::file_sha256(test::mirror_archive(L"infozip.zip"));
        const std::map<std::string, std::string> named = {
            {"by variable", line("网络偏好: 国内（环境变量 KESTRUNE_NET）")},
            {"by probe", line("网络偏好: 国内（自动探测（两网均可达，默认国内））")},
            {"uv offline", line("使用离线目录 kestrune-offline 安装 uv 0.11.28 ...")},
            {"uv refused",
             line("安装 uv 0.11.28失败（离线目录 kestrune-offline），改用网络: uv 压缩包校验失败：SHA-256 应为 " + pinned + "，实际为 " + other)},
            {"uv download", line("首次运行（国内网络优先），正在下载 uv 0.11.28 ...")},
            {"uv ready", uv_ready()},
            {"python", step_lines()[0]},
            {"python offline", line("使用离线目录 kestrune-offline 安装 Python 3.13 ...")},
            {"python failed", line("安装 Python 3.13失败（离线目录 kestrune-offline，退出码 1），改用网络 ...")},
            {"python online", line("使用国内网络下载安装 Python 3.13 ...")},
            {"venv ready", step_lines()[1]},
            {"deps", step_lines()[2]},
            {"deps offline", line("使用离线目录 kestrune-offline 安装依赖 ...")},
            {"deps failed", line("安装依赖失败（离线目录 kestrune-offline，退出码 1），改用网络 ...")},
            {"deps online", line("使用国内网络安装依赖 ...")},
            {"deps done", step_lines()[3]},
            {"not a folder", "警告: 离线目录 " + test::utf8(offline_) + " 不是可读取的文件夹，已忽略"},
        };
        std::vector<std::string> out;
        for (const auto& name : names) out.push_back(named.at(name));
        return out;
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool probe;  // no KESTRUNE_NET: the edition comes from a probe
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"no wheels", [&] { test::remove_tree(offline_ + L"\\wheels"); }, false,
         {"uv offline", "uv ready", "python", "python offline", "venv ready", "deps", "by variable", "deps online", "deps done"}},
        {"interpreter install fails", [&] { test::write_file(build(), "tampered"); }, false,
         {"uv offline", "uv ready", "python", "python offline", "python failed", "by variable", "python online", "venv ready", "deps",
          "deps offline", "deps done"}},
        {"dependency install fails", [&] { test::remove_tree(offline_ + L"\\wheels\\vellum_build-1.0.0-py3-none-any.whl"); }, true,
         {"uv offline", "uv ready", "python", "python offline", "venv ready", "deps", "deps offline", "deps failed", "by probe",
          "deps online", "deps done"}},
        {"tampered archive", [&] { test::copy_file(test::mirror_archive(L"infozip.zip"), offline_ + L"\\uv-x86_64-pc-windows-msvc.zip"); },
         false,
         {"uv offline", "uv refused", "by variable", "uv download", "uv ready", "python", "python offline", "venv ready", "deps",
          "deps offline", "deps done"}},
        {"a file, not a folder",
         [&] {
             test::remove_tree(offline_);
             test::write_file(offline_, "");
         },
         false, {"not a folder", "by variable", "uv download", "uv ready", "python", "python online", "venv ready", "deps", "deps online", "deps done"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(test::fresh_dir(L"offline-fall-" + std::to_wstring(++n)));
        c.arrange();
        const auto result = start(c.probe ? Env{} : Env{{L"KESTRUNE_NET", L"cn"}});
        ASSERT_EQ(result.exit_code, 0u) << result.err;
        EXPECT_EQ(app_runs(), 1u);
        const auto lines = test::split_lines(result.err);
        const auto expected = lines_of(c.lines);
        EXPECT_TRUE(in_order(lines, expected)) << result.err;
        // The edition is chosen once; and nothing of the folder is tried that the case does not name.
        EXPECT_EQ(count_starting(lines, line("网络偏好: ")), 1u) << result.err;
        const auto mentions_folder = [&](const std::string& l) { return l.find("kestrune-offline") != std::string::npos; };
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), mentions_folder), std::count_if(expected.begin(), expected.end(), mentions_folder))
            << result.err;
        // The edition is remembered only when a probe chose it.
        EXPECT_EQ(test::read_file(data_ + L"\\net.edition"), c.probe ? std::optional<std::string>("cn\n") : std::nullopt);
    }
}

// Ctrl+C during an offline attempt ends the start as during a network attempt: no network
// attempt follows, nothing is reported or recorded.
TEST_F(OfflineFolder, InterruptedOfflineAttemptEndsTheStart) {
    constexpr std::uint32_t kConsoleInterrupt = 0xC000013A;
    const auto result = start({{L"FAKE_UV_EXIT", L"pip=0xC000013A"}});
    EXPECT_EQ(result.exit_code, kConsoleInterrupt) << result.err;
    const auto lines = test::split_lines(result.err);
    EXPECT_EQ(lines.back(), line("使用离线目录 kestrune-offline 安装依赖 ...")) << result.err;
    EXPECT_EQ(count_starting(lines, line("网络偏好: ")), 0u);
    EXPECT_EQ(result.err.find("启动失败"), std::string::npos);
    EXPECT_FALSE(test::path_exists(data_ + L"\\venv\\app.stamp"));
    EXPECT_EQ(app_runs(), 0u);
}

// The interpreter mirror reaches uv as a file URL that names the folder whatever characters
// the exe's folder holds.
TEST_F(OfflineFolder, AnyFolderNameReachesUv) {
    test::set_world(kAllDead);
    for (const std::wstring name : {L"offline name with spaces", L"offline-\u8f6f\u4ef6-\u30c6\u30b9\u30c8", L"offline-#1",
                                    L"offline-100%25%41"}) {
        SCOPED_TRACE(test::utf8(name));
        use(test::fresh_dir(name));
        const auto result = start();
        ASSERT_EQ(result.exit_code, 0u) << result.err;
        EXPECT_TRUE(in_order(test::split_lines(result.err), {line("使用离线目录 kestrune-offline 安装 Python 3.13 ..."),
                                                       line("Python 环境就绪: " + test::utf8(data_ + L"\\venv"))}))
            << result.err;
        EXPECT_EQ(result.err.find("改用网络"), std::string::npos) << result.err;
        EXPECT_EQ(app_runs(), 1u);
    }
    EXPECT_EQ(test::requests(), std::vector<std::string>{});
}

// The stand-in uv reads a file URL's host as uv does: a server outside ASCII becomes its IDNA
// name, so a launcher that handed such a URL over would install from another server.
TEST_F(OfflineFolder, TheStandInReadsHostsAsUvDoes) {
    const auto result = test::run({.program = test::bin_dir() + L"\\uv.exe",
                                   .args = {L"python", L"install", L"3.13"},
                                   .env = {{L"UV_PYTHON_INSTALL_DIR", dir_ + L"\\python"},
                                           {L"UV_PYTHON_INSTALL_MIRROR", L"file://S%C3%A9rver/share/python"},
                                           {L"FAKE_UV_VERBOSE", L"1"}}});
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_NE(result.err.find("\\\\xn--srver-bsa\\share\\python\\20251120\\"), std::string::npos) << result.err;
}

// A folder that uv would read back as another (an extended-length path whose name ends in a
// dot: the plain form that uv makes of a file URL drops it) gets no URL: the interpreter and
// the wheels come from the network, each after one line that says why.
TEST_F(OfflineFolder, APartUvWouldReadAsAnotherFolderIsSkippedWithALine) {
    if (test::under_wine()) {
        GTEST_SKIP() << "Wine drops a trailing dot even from an extended-length path: no process starts from such a folder";
    }
    use(L"\\\\?\\" + test::fresh_dir(L"offline-dotted") + L"\\ends-in-a-dot.");
    const auto result = start({{L"KESTRUNE_NET", L"cn"}});
    ASSERT_EQ(result.exit_code, 0u) << result.err;
    EXPECT_EQ(app_runs(), 1u);
    const auto skipped = [this](const std::string& part) {
        return line("离线目录 kestrune-offline 的 " + part + " 不能交给 uv（uv 会把 " + test::utf8(offline_ + L"\\" + test::wide(part)) +
                    " 读成另一个位置），改用网络 ...");
    };
    EXPECT_TRUE(in_order(test::split_lines(result.err),
                         {line("使用离线目录 kestrune-offline 安装 uv 0.11.28 ..."), step_lines()[0], skipped("python"),
                          line("使用国内网络下载安装 Python 3.13 ..."), step_lines()[1], step_lines()[2], skipped("wheels"),
                          line("使用国内网络安装依赖 ..."), step_lines()[3]}))
        << result.err;
    for (const auto& call : uv_calls()) {
        EXPECT_EQ(call["env"]["UV_PYTHON_INSTALL_MIRROR"].text.find("file:"), std::string::npos);
        EXPECT_EQ(call["args"].strings().at(1) == "install" && call["args"].strings().size() > 2 &&
                      call["args"].strings().at(2) == "--offline",
                  false);
    }
}

}  // namespace
}  // namespace vm
