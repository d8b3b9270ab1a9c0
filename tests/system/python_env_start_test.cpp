// Whole starts of the real launcher under Wine with the stand-in uv and python: the first
// start, the warm start, the stamp, the edition fallback of the uv steps, the cache folder
// and the app launch. The launcher's hosts are loopback ports (test_ports.h); a mirror is
// alive while this process listens on its port. Everything lives on the test drives V: and
// W: (folders of the build tree), so the drive-root cache "V:\UV_CACHE" stays inside it.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/paths.h"
#include "sources/source_stamp.h"
#include "support/json_lines.h"
#include "support/loopback.h"
#include "support/sysrun.h"
#include "test_ports.h"

namespace vm {
namespace {

constexpr std::uint16_t kCodeHosting = test::kEnvPorts.code_hosting;  // international interpreter mirror
constexpr std::uint16_t kProxyA = test::kEnvPorts.proxy_a;            // domestic interpreter mirror
constexpr std::uint16_t kDomesticIndex = test::kEnvPorts.domestic_index;
constexpr std::uint16_t kPublicIndex = test::kEnvPorts.public_index;
const std::string kDomesticIndexUrl = "https://" + test::localhost(kDomesticIndex) + "/pypi/simple/";
const std::string kPublicIndexUrl = "https://" + test::localhost(kPublicIndex) + "/simple";
const std::string kPythonBuilds = "https://" + test::localhost(kCodeHosting) + "/astral-sh/python-build-standalone/releases/download";
const std::string kProxiedPythonBuilds = "https://" + test::localhost(kProxyA) + "/" + kPythonBuilds;
constexpr const char* kInterpreter = "cpython-3.13.14-windows-x86_64-none";

using test::Listener;

struct Network {
    bool domestic_mirror = true, domestic_index = true, international_mirror = true, public_index = true;
};

// The lines of standard error, without the edition summary of the resolution step.
std::vector<std::string> lines_of(const std::string& err) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < err.size()) {
        std::size_t end = err.find('\n', start);
        if (end == std::string::npos) end = err.size();
        std::string line = err.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with("[Vellumorph] 网络偏好")) lines.push_back(std::move(line));
    }
    return lines;
}

bool has_probe(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\.write-probe-*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return true;
}

// Runs one of the host's own commands on a path; whether it succeeded.
bool host_command(const std::wstring& command, const std::wstring& argument, const std::wstring& path) {
    return test::host_command("/bin/" + test::utf8(command), {argument, test::wide(test::host_path(path))});
}

class PythonEnvStart : public ::testing::Test {
protected:
    void SetUp() override { use_drive(L"V:"); }

    // A fresh installation on `drive`: launcher, app sources, the stand-in uv in place.
    void use_drive(const std::wstring& drive) {
        const std::wstring name = test::wide(::testing::UnitTest::GetInstance()->current_test_info()->name());
        dir_ = drive + L"\\" + name;
        test::remove_tree(dir_);
        test::make_dirs(dir_);
        exe_ = test::install_launcher(dir_, L"vellumorph.exe", L"vellumorph-env.exe");
        app_ = test::write_app_sources(dir_);
        data_ = dir_ + L"\\.kestrune\\vellumorph";
        test::make_dirs(data_ + L"\\uv");
        test::copy_file(test::bin_dir() + L"\\uv.exe", data_ + L"\\uv\\uv.exe");
        uv_log_ = dir_ + L"\\uv.log";
        python_log_ = dir_ + L"\\python.log";
        auto canonical = platform::final_path(app_);
        ASSERT_TRUE(canonical.has_value());
        app_dir_ = *canonical;
    }

    test::RunResult start(std::vector<std::wstring> args = {}, std::vector<std::pair<std::wstring, std::wstring>> env = {},
                          Network net = {}) {
        std::vector<std::unique_ptr<Listener>> listeners;
        if (net.domestic_mirror) listeners.push_back(std::make_unique<Listener>(kProxyA));
        if (net.domestic_index) listeners.push_back(std::make_unique<Listener>(kDomesticIndex));
        if (net.international_mirror) listeners.push_back(std::make_unique<Listener>(kCodeHosting));
        if (net.public_index) listeners.push_back(std::make_unique<Listener>(kPublicIndex));
        for (const auto& listener : listeners) EXPECT_TRUE(listener->ok()) << "cannot listen on a mirror port";
        return test::run(spec(std::move(args), std::move(env)));
    }

    // How start() starts the launcher.
    test::RunSpec spec(std::vector<std::wstring> args, std::vector<std::pair<std::wstring, std::wstring>> env) const {
        test::RunSpec spec{.program = exe_, .args = std::move(args)};
        spec.env = {{L"KESTRUNE_NET", L"cn"}, {L"FAKE_UV_LOG", uv_log_}, {L"FAKE_PYTHON_LOG", python_log_},
                    {L"FAKE_PYTHON_REPORT_ENV", L"__PYVENV_LAUNCHER__"}};
        for (auto& e : env) spec.env.push_back(std::move(e));
        return spec;
    }

    // The calls logged since the last time.
    std::vector<test::Json> take(const std::wstring& log) {
        auto records = test::parse_json_lines(test::read_file(log).value_or(""));
        test::remove_tree(log);
        return records;
    }
    std::vector<test::Json> uv_calls() { return take(uv_log_); }
    std::vector<test::Json> python_runs() { return take(python_log_); }

    std::string data() const { return test::utf8(data_); }
    std::wstring stamp_file() const { return data_ + L"\\venv\\app.stamp"; }

    // A first start that succeeds; the logs are emptied.
    void first_start() {
        const auto result = start();
        ASSERT_EQ(result.exit_code, 0u) << result.err;
        uv_calls();
        python_runs();
    }

    // Whether a start reinstalled the dependencies (and only that).
    bool reinstalls() {
        const auto result = start();
        EXPECT_EQ(result.exit_code, 0u) << result.err;
        const auto calls = uv_calls();
        python_runs();
        for (const auto& call : calls) EXPECT_EQ(call["args"].strings().front(), "pip");
        return !calls.empty();
    }

    std::wstring dir_, exe_, app_, app_dir_, data_, uv_log_, python_log_;
};

std::vector<std::string> expected_first_start(const std::string& data) {
    return {
        "[Vellumorph] 正在安装 Python 3.13（首次约 1~3 分钟，取决于网络）...",
        "[Vellumorph] 使用国内网络下载安装 Python 3.13 ...",
        "[Vellumorph] Python 环境就绪: " + data + "\\venv",
        "[Vellumorph] 正在安装依赖（首次运行或 app 源码变化）...",
        "[Vellumorph] 使用国内网络安装依赖 ...",
        "[Vellumorph] 依赖安装完成",
    };
}

TEST_F(PythonEnvStart, FirstStartInstallsEverythingAndTheWarmStartOnlyLaunches) {
    const auto first = start({}, {{L"UV_CACHE_DIR", L"C:\\elsewhere"}, {L"UV_DEFAULT_INDEX", L"https://wrong.example/"}});
    EXPECT_EQ(first.exit_code, 0u);
    EXPECT_EQ(first.out, "");
    EXPECT_EQ(lines_of(first.err), expected_first_start(data()));

    const auto calls = uv_calls();
    ASSERT_EQ(calls.size(), 3u);
    const std::string uv_cache = test::utf8(dir_.substr(0, 2)) + "\\UV_CACHE";
    const std::string python_dir = data() + "\\python";
    const std::string managed = python_dir + "\\" + kInterpreter + "\\python.exe";
    EXPECT_EQ(calls[0]["args"].strings(), (std::vector<std::string>{"python", "install", "3.13"}));
    EXPECT_EQ(calls[1]["args"].strings(),
              (std::vector<std::string>{"venv", "--python", managed, "--allow-existing", data() + "\\venv"}));
    EXPECT_EQ(calls[2]["args"].strings(),
              (std::vector<std::string>{"pip", "install", "--python", data() + "\\venv\\Scripts\\python.exe", test::utf8(app_dir_)}));
    for (const auto& call : calls) {
        const auto& env = call["env"];
        EXPECT_EQ(env["UV_DEFAULT_INDEX"].text, kDomesticIndexUrl);
        EXPECT_EQ(env["UV_PYTHON_INSTALL_MIRROR"].text,
                  kProxiedPythonBuilds);
        EXPECT_EQ(env["UV_PYTHON_INSTALL_DIR"].text, python_dir);
        EXPECT_EQ(env["UV_CACHE_DIR"].text, uv_cache);
    }
    // The two settings that keep the interpreter private go to its install only.
    EXPECT_EQ(calls[0]["env"]["UV_PYTHON_INSTALL_BIN"].text, "0");
    EXPECT_EQ(calls[0]["env"]["UV_PYTHON_INSTALL_REGISTRY"].text, "0");
    EXPECT_TRUE(calls[1]["env"]["UV_PYTHON_INSTALL_BIN"].is_null());
    EXPECT_TRUE(calls[2]["env"]["UV_PYTHON_INSTALL_REGISTRY"].is_null());
    // The shared cache exists and the probe is gone.
    EXPECT_TRUE(test::path_exists(dir_.substr(0, 2) + L"\\UV_CACHE"));
    EXPECT_FALSE(has_probe(dir_.substr(0, 2) + L"\\UV_CACHE"));

    const auto stamp = test::read_file(stamp_file()).value_or("");
    ASSERT_EQ(stamp.size(), test::utf8(app_dir_).size() + 1 + 16) << stamp;
    EXPECT_TRUE(stamp.starts_with(test::utf8(app_dir_) + "\n")) << stamp;
    EXPECT_EQ(stamp.find_first_not_of("0123456789abcdef", stamp.size() - 16), std::string::npos) << stamp;

    const auto runs = python_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["exe"].text, python_dir + "\\" + kInterpreter + "\\pythonw.exe");
    EXPECT_EQ(runs[0]["args"].strings(), (std::vector<std::string>{"-m", "vellumorph_app", "gui"}));

    WIN32_FILE_ATTRIBUTE_DATA before{}, after{};
    GetFileAttributesExW(stamp_file().c_str(), GetFileExInfoStandard, &before);
    const auto warm = start();
    EXPECT_EQ(warm.exit_code, 0u);
    EXPECT_EQ(lines_of(warm.err), std::vector<std::string>{}) << warm.err;
    EXPECT_TRUE(uv_calls().empty());
    EXPECT_EQ(python_runs().size(), 1u);
    GetFileAttributesExW(stamp_file().c_str(), GetFileExInfoStandard, &after);
    EXPECT_EQ(CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime), 0);
    EXPECT_EQ(test::read_file(stamp_file()), stamp);
}

TEST_F(PythonEnvStart, UvTrustsWindowsCertificatesUnlessTheUserChose) {
    using Value = std::optional<std::string>;
    const auto value_of = [](const test::Json& value) { return value.is_null() ? Value() : Value(value.text); };
    struct Case { std::vector<std::pair<std::wstring, std::wstring>> env; Value system_certs, native_tls; };
    const Case kCases[] = {
        {{}, "true", std::nullopt},
        // The user's choice, under either name, reaches every call as it is; nothing is added.
        {{{L"UV_SYSTEM_CERTS", L"false"}}, "false", std::nullopt},
        {{{L"UV_NATIVE_TLS", L"1"}}, std::nullopt, "1"},
        {{{L"uv_native_tls", L""}}, std::nullopt, ""},
    };
    for (const auto& c : kCases) {
        test::remove_tree(data_ + L"\\venv");
        test::remove_tree(data_ + L"\\python");
        const auto result = start({}, c.env);
        ASSERT_EQ(result.exit_code, 0u) << result.err;
        python_runs();
        const auto calls = uv_calls();
        ASSERT_EQ(calls.size(), 3u);
        for (const auto& call : calls) {
            EXPECT_EQ(value_of(call["env"]["UV_SYSTEM_CERTS"]), c.system_certs) << call["args"].strings().front();
            EXPECT_EQ(value_of(call["env"]["UV_NATIVE_TLS"]), c.native_tls) << call["args"].strings().front();
        }
    }
}

TEST_F(PythonEnvStart, SecurityFunctionsLoadOnlyForANewSharedCacheFolder) {
    // ADVAPI32 is what protects a shared cache folder the launcher makes; nothing else here
    // needs it (the edition is forced and uv is in place, so no network DLL either).
    test::remove_tree(dir_.substr(0, 2) + L"\\UV_CACHE");
    const auto modules_of_start = [this] {
        const auto result = start({}, {{L"FAKE_PYTHON_PARENT_MODULES", L"1"}});
        EXPECT_EQ(result.exit_code, 0u) << result.err;
        uv_calls();
        const auto runs = python_runs();
        EXPECT_EQ(runs.size(), 1u);
        return runs.empty() ? std::vector<std::string>{} : runs[0]["parent_modules"].strings();
    };
    const auto has = [](const std::vector<std::string>& modules, const std::string& dll) {
        return std::find(modules.begin(), modules.end(), dll) != modules.end();
    };
    auto modules = modules_of_start();
    EXPECT_TRUE(test::path_exists(dir_.substr(0, 2) + L"\\UV_CACHE"));
    EXPECT_TRUE(has(modules, "vellumorph.exe"));
    EXPECT_TRUE(has(modules, "advapi32.dll"));
    modules = modules_of_start();
    EXPECT_TRUE(has(modules, "vellumorph.exe"));
    for (const std::string dll : {"advapi32.dll", "winhttp.dll", "bcrypt.dll", "ws2_32.dll"}) {
        EXPECT_FALSE(has(modules, dll)) << dll;
    }
}

TEST_F(PythonEnvStart, StampCoversSourcesButNotBuildOutputsCachesOrTimes) {
    test::make_dirs(app_ + L"\\pkg");
    test::write_file(app_ + L"\\pkg\\mod.py", "x = 1\n");
    first_start();

    struct Change { const char* what; std::function<void()> apply; bool reinstalls; };
    const auto put = [this](const wchar_t* relative, const char* bytes) {
        return [this, relative, bytes] {
            const std::wstring path = app_ + L"\\" + relative;
            test::make_dirs(path.substr(0, path.find_last_of(L'\\')));
            test::write_file(path, bytes);
        };
    };
    const std::vector<Change> changes = {
        {"touch", [this] {
             HANDLE h = CreateFileW((app_ + L"\\pkg\\mod.py").c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
             FILETIME later{0x12345678, 0x01E00000};
             SetFileTime(h, nullptr, nullptr, &later);
             CloseHandle(h);
         }, false},
        {"read-only attribute", [this] { SetFileAttributesW((app_ + L"\\pkg\\mod.py").c_str(), FILE_ATTRIBUTE_READONLY); }, false},
        {"attribute cleared", [this] { SetFileAttributesW((app_ + L"\\pkg\\mod.py").c_str(), FILE_ATTRIBUTE_NORMAL); }, false},
        {"__pycache__", put(L"pkg\\__pycache__\\mod.cpython-313.pyc", "pyc"), false},
        {".git", put(L".git\\HEAD", "ref"), false},
        {".venv", put(L".venv\\pyvenv.cfg", "x"), false},
        {"dist", put(L"dist\\a.whl", "x"), false},
        {"nested build", put(L"pkg\\build\\lib\\mod.py", "x"), false},
        {"egg-info", put(L"vellumorph_app.egg-info\\PKG-INFO", "x"), false},
        {"pyc", put(L"pkg\\mod.pyc", "x"), false},
        {"pyo", put(L"mod.pyo", "x"), false},
        {"uv.lock", put(L"uv.lock", "lock"), false},
        {"same size, one byte", put(L"pkg\\mod.py", "x = 2\n"), true},
        {"nothing", [] {}, false},
        {"rename", [this] { MoveFileW((app_ + L"\\pkg\\mod.py").c_str(), (app_ + L"\\pkg\\mod2.py").c_str()); }, true},
        {"a file named dist", put(L"pkg\\dist", ""), true},
        {"a folder named uv.lock", put(L"pkg\\uv.lock\\x.py", ""), true},
        {"empty file", put(L"empty.py", ""), true},
    };
    for (const auto& change : changes) {
        change.apply();
        EXPECT_EQ(reinstalls(), change.reinstalls) << change.what;
    }

    // A stamp edited by hand to end in a line break differs and is written again without it.
    const std::string stamp = test::read_file(stamp_file()).value_or("");
    test::write_file(stamp_file(), stamp + "\n");
    EXPECT_TRUE(reinstalls());
    EXPECT_EQ(test::read_file(stamp_file()), stamp);
    // Not UTF-8 counts as empty.
    test::write_file(stamp_file(), "\xff\xfe");
    EXPECT_TRUE(reinstalls());
    EXPECT_EQ(test::read_file(stamp_file()), stamp);
}

TEST_F(PythonEnvStart, StampOfOneFileHasTheWorkedValue) {
    test::remove_tree(app_ + L"\\vellumorph_app");
    test::remove_tree(app_ + L"\\pyproject.toml");
    // The marker folder keeps AppDir found while adding no file of its own.
    test::make_dirs(app_ + L"\\pyproject.toml");
    test::write_file(app_ + L"\\a.py", "abc");
    const auto result = start();  // the install fails (no project), the stamp is not written
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_FALSE(test::path_exists(stamp_file()));
    // Made by hand with the worked value: the next start finds it equal and installs nothing.
    test::write_file(stamp_file(), test::utf8(app_dir_) + "\n57ed91e312e83fd0");
    const auto warm = start();
    EXPECT_EQ(warm.exit_code, 0u) << warm.err;
    EXPECT_EQ(lines_of(warm.err), std::vector<std::string>{}) << warm.err;

    // Files larger than the read buffer, and one of exactly its size, stream to the same
    // value as feeding them whole.
    std::string big(5 * 1024 * 1024 / 2 + 7, '\0'), exact(1024 * 1024, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + (i >> 13));
    for (std::size_t i = 0; i < exact.size(); ++i) exact[i] = static_cast<char>(i * 17);
    test::write_file(app_ + L"\\b.py", big);
    test::write_file(app_ + L"\\c.py", exact);
    SourceHasher expected;
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"a.py", "abc"}, {"b.py", big}, {"c.py", exact}}) {
        expected.feed_file_header(name, bytes.size());
        expected.feed(std::string_view(bytes));
    }
    test::write_file(stamp_file(), stamp_text(app_dir_, expected.value()));
    const auto streamed = start();
    EXPECT_EQ(streamed.exit_code, 0u) << streamed.err;
    EXPECT_EQ(lines_of(streamed.err), std::vector<std::string>{}) << streamed.err;
}

TEST_F(PythonEnvStart, DeletingTheEnvironmentOrItsInterpreterRebuildsIt) {
    first_start();
    // Only the interpreter gone: interpreter install and venv again (in place), the stamp in
    // the kept folder still matches.
    test::remove_tree(data_ + L"\\venv\\Scripts\\python.exe");
    auto result = start();
    EXPECT_EQ(result.exit_code, 0u) << result.err;
    auto calls = uv_calls();
    ASSERT_EQ(calls.size(), 2u) << result.err;
    EXPECT_EQ(calls[0]["args"].strings().front(), "python");
    EXPECT_EQ(calls[1]["args"].strings().front(), "venv");
    python_runs();

    // The whole folder gone: all three again.
    test::remove_tree(data_ + L"\\venv");
    result = start();
    EXPECT_EQ(result.exit_code, 0u) << result.err;
    EXPECT_EQ(lines_of(result.err), expected_first_start(data()));
    calls = uv_calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2]["args"].strings().front(), "pip");
}

TEST_F(PythonEnvStart, InterpreterFallsBackAloneAndLaterStepsStartDomestic) {
    const auto result = start({}, {}, {.domestic_mirror = false});
    EXPECT_EQ(result.exit_code, 0u) << result.err;
    EXPECT_EQ(lines_of(result.err), (std::vector<std::string>{
                                        "[Vellumorph] 正在安装 Python 3.13（首次约 1~3 分钟，取决于网络）...",
                                        "[Vellumorph] 使用国内网络下载安装 Python 3.13 ...",
                                        "[Vellumorph] 下载安装 Python 3.13失败（国内网络不可达），回退到国际网络重试 ...",
                                        "[Vellumorph] 使用国际网络下载安装 Python 3.13 ...",
                                        "[Vellumorph] Python 环境就绪: " + data() + "\\venv",
                                        "[Vellumorph] 正在安装依赖（首次运行或 app 源码变化）...",
                                        "[Vellumorph] 使用国内网络安装依赖 ...",
                                        "[Vellumorph] 依赖安装完成",
                                    }));
    const auto calls = uv_calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0]["env"]["UV_DEFAULT_INDEX"].text, kDomesticIndexUrl);
    EXPECT_EQ(calls[1]["env"]["UV_DEFAULT_INDEX"].text, kPublicIndexUrl);
    EXPECT_EQ(calls[1]["env"]["UV_PYTHON_INSTALL_MIRROR"].text,
              kPythonBuilds);
    EXPECT_EQ(calls[1]["env"]["UV_PYTHON_INSTALL_REGISTRY"].text, "0");
    EXPECT_EQ(calls[1]["env"]["UV_CACHE_DIR"].text, calls[0]["env"]["UV_CACHE_DIR"].text);
    EXPECT_EQ(calls[2]["args"].strings().front(), "venv");
    EXPECT_EQ(calls[2]["env"]["UV_DEFAULT_INDEX"].text, kDomesticIndexUrl);
    EXPECT_EQ(calls[3]["env"]["UV_DEFAULT_INDEX"].text, kDomesticIndexUrl);

    // The dependency install falls back the same way, on its own.
    test::remove_tree(stamp_file());
    const auto again = start({}, {}, {.domestic_index = false});
    EXPECT_EQ(again.exit_code, 0u) << again.err;
    EXPECT_EQ(lines_of(again.err), (std::vector<std::string>{
                                       "[Vellumorph] 正在安装依赖（首次运行或 app 源码变化）...",
                                       "[Vellumorph] 使用国内网络安装依赖 ...",
                                       "[Vellumorph] 安装依赖失败（国内网络不可达），回退到国际网络重试 ...",
                                       "[Vellumorph] 使用国际网络安装依赖 ...",
                                       "[Vellumorph] 依赖安装完成",
                                   }));
    const auto pips = uv_calls();
    ASSERT_EQ(pips.size(), 2u);
    EXPECT_EQ(pips[1]["env"]["UV_DEFAULT_INDEX"].text, kPublicIndexUrl);
    EXPECT_TRUE(test::path_exists(stamp_file()));
}

TEST_F(PythonEnvStart, FailuresEndTheStartAndTheNextStartRepairs) {
    const std::string hints =
        "[Vellumorph] 排查提示：检查网络后重试；或设置 KESTRUNE_NET=cn / =en 强制指定网络；\n"
        "[Vellumorph] 或删除 exe 旁的 .kestrune\\vellumorph 目录后重试。";
    const auto report_of = [&](const test::RunResult& r) {
        const auto lines = lines_of(r.err);
        EXPECT_GE(lines.size(), 4u) << r.err;
        EXPECT_EQ(r.exit_code, 1u);
        EXPECT_TRUE(r.err.ends_with(hints + "\n")) << r.err;
        return lines.size() >= 4 ? lines[lines.size() - 3] : std::string();
    };
    struct Case { const wchar_t* forced; Network net; std::string report; std::string last_attempt; bool stamped = false; };
    const std::string python_dir = data() + "\\python";
    const Case kCases[] = {
        {L"python@cn=1;python@en=0xC0000005", {},
         "[Vellumorph] 启动失败: 下载安装 Python 3.13失败（退出码 -1073741819），请检查网络后重试", "使用国际网络下载安装 Python 3.13 ..."},
        {L"python=noop", {}, "[Vellumorph] 启动失败: 数据目录内未找到托管 Python（" + python_dir + "），安装可能不完整", ""},
        {L"venv=noop", {}, "[Vellumorph] 启动失败: Python 环境创建失败（uv venv 退出码 0）", ""},
        {L"venv=2", {}, "[Vellumorph] 启动失败: Python 环境创建失败（uv venv 退出码 2）", ""},
        // The environment's interpreter gone between the install and the launch.
        {L"pip=scrub", {}, "[Vellumorph] 启动失败: Python 环境缺失（" + data() + "\\venv\\Scripts\\python.exe）—— 安装不完整，请重新安装", "", true},
        {L"", {.domestic_index = false, .public_index = false},
         "[Vellumorph] 启动失败: 安装依赖失败（退出码 2），请检查网络后重试", "使用国际网络安装依赖 ..."},
    };
    for (const auto& c : kCases) {
        const auto failed = start({}, {{L"FAKE_UV_EXIT", c.forced}}, c.net);
        EXPECT_EQ(report_of(failed), c.report) << test::utf8(c.forced);
        if (!c.last_attempt.empty()) {
            EXPECT_NE(failed.err.find("[Vellumorph] " + c.last_attempt + "\n"), std::string::npos);
        }
        EXPECT_TRUE(python_runs().empty());
        EXPECT_EQ(test::path_exists(stamp_file()), c.stamped);
        // Nothing to clean up by hand: the next start completes whatever is missing.
        const auto repaired = start();
        EXPECT_EQ(repaired.exit_code, 0u) << repaired.err;
        EXPECT_EQ(python_runs().size(), 1u);
        test::remove_tree(data_ + L"\\venv");
        test::remove_tree(data_ + L"\\python");
        uv_calls();
    }
}

TEST_F(PythonEnvStart, UvThatCannotStartIsNoNetworkFailure) {
    // A uv.exe that is no program: the first attempt cannot start, and there is no retry.
    test::write_file(data_ + L"\\uv\\uv.exe", "not a program");
    auto result = start();
    auto lines = lines_of(result.err);
    ASSERT_GE(lines.size(), 4u) << result.err;
    EXPECT_EQ(lines[1], "[Vellumorph] 使用国内网络下载安装 Python 3.13 ...");
    EXPECT_TRUE(lines[3].starts_with("[Vellumorph] 启动失败: 启动 下载安装 Python 3.13 失败: ")) << lines[3];
    EXPECT_EQ(result.err.find("回退"), std::string::npos);
}

TEST_F(PythonEnvStart, UnreadableSourceEndsTheStart) {
    // A source file held open without sharing cannot be read; changed, it must be.
    first_start();
    const std::wstring held = app_ + L"\\vellumorph_app\\__main__.py";
    test::write_file(held, "print('changed')\n");
    HANDLE h = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const auto result = start();
    CloseHandle(h);
    const auto lines = lines_of(result.err);
    ASSERT_GE(lines.size(), 2u) << result.err;
    EXPECT_EQ(lines[1], "[Vellumorph] 启动失败: 读取 " + test::utf8(app_dir_) + "\\vellumorph_app\\__main__.py 失败: " +
                            test::os_text(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_TRUE(python_runs().empty());
}

TEST_F(PythonEnvStart, UnchangedSourcesAreNotOpenedAndAChangeWithItsTimePutBackIsSeen) {
    // Sources older than the time step in which the index could miss a change, so that the
    // index of the first start vouches for them at once.
    Sleep(2500);
    first_start();
    const std::wstring index = data_ + L"\\venv\\app.index";
    ASSERT_TRUE(test::path_exists(index));
    // Held open without sharing: a start that opened it would fail.
    const std::wstring main = app_ + L"\\vellumorph_app\\__main__.py";
    HANDLE held = CreateFileW(main.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto warm = start();
    CloseHandle(held);
    EXPECT_EQ(warm.exit_code, 0u) << warm.err;
    EXPECT_EQ(lines_of(warm.err), std::vector<std::string>{}) << warm.err;
    EXPECT_TRUE(uv_calls().empty());
    EXPECT_EQ(python_runs().size(), 1u);

    // New content of the same size, the write time put back as an archive tool does.
    WIN32_FILE_ATTRIBUTE_DATA before{};
    ASSERT_TRUE(GetFileAttributesExW(main.c_str(), GetFileExInfoStandard, &before));
    test::write_file(main, "print('ho')\n");
    HANDLE h = CreateFileW(main.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &before.ftLastWriteTime));
    CloseHandle(h);
    WIN32_FILE_ATTRIBUTE_DATA after{};
    ASSERT_TRUE(GetFileAttributesExW(main.c_str(), GetFileExInfoStandard, &after));
    ASSERT_EQ(CompareFileTime(&before.ftLastWriteTime, &after.ftLastWriteTime), 0);
    ASSERT_EQ(after.nFileSizeLow, before.nFileSizeLow);
    EXPECT_TRUE(reinstalls());

    // An index that is no index: ignored, the sources read, and it is written again.
    test::write_file(index, "garbage");
    EXPECT_FALSE(reinstalls());
    EXPECT_NE(test::read_file(index).value_or("garbage"), "garbage");
}

TEST_F(PythonEnvStart, NoIndexIsKeptBesideAHardLinkedSourceAndAChangeThroughItsOtherNameIsSeen) {
    first_start();
    const std::wstring index = data_ + L"\\venv\\app.index";
    ASSERT_TRUE(test::path_exists(index));
    const std::wstring main = app_ + L"\\vellumorph_app\\__main__.py", other = dir_ + L"\\elsewhere.py";
    ASSERT_TRUE(CreateHardLinkW(other.c_str(), main.c_str(), nullptr));
    EXPECT_FALSE(reinstalls());
    EXPECT_FALSE(test::path_exists(index));

    // New content of the same size through the other name, the write time put back.
    WIN32_FILE_ATTRIBUTE_DATA before{};
    ASSERT_TRUE(GetFileAttributesExW(main.c_str(), GetFileExInfoStandard, &before));
    std::string content = test::read_file(main).value_or("");
    ASSERT_FALSE(content.empty());
    content[0] = content[0] == '#' ? '%' : '#';
    test::write_file(other, content);
    HANDLE h = CreateFileW(other.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &before.ftLastWriteTime));
    CloseHandle(h);
    EXPECT_TRUE(reinstalls());
    EXPECT_FALSE(test::path_exists(index));

    // The other name gone: the index is kept again.
    ASSERT_TRUE(DeleteFileW(other.c_str()));
    EXPECT_FALSE(reinstalls());
    EXPECT_TRUE(test::path_exists(index));
}

TEST_F(PythonEnvStart, SourcesOnANetworkDriveAreNeverIndexed) {
    // N: is a network drive to Wine: an installation there keeps no index and its sources
    // are read on every start.
    use_drive(L"N:");
    first_start();
    EXPECT_FALSE(reinstalls());
    EXPECT_FALSE(test::path_exists(data_ + L"\\venv\\app.index"));
    test::remove_tree(dir_);
    test::remove_tree(L"N:\\UV_CACHE");
}

TEST_F(PythonEnvStart, MissingAppFolderFailsTheInstallWithBothEditions) {
    // No application folder at all: the hash of nothing, and the install of a missing folder
    // fails with both editions.
    first_start();
    test::remove_tree(dir_ + L"\\apps");
    const auto result = start();
    const auto lines = lines_of(result.err);
    ASSERT_GE(lines.size(), 6u) << result.err;
    EXPECT_EQ(lines[0], "[Vellumorph] 正在安装依赖（首次运行或 app 源码变化）...");
    EXPECT_EQ(lines[3], "[Vellumorph] 使用国际网络安装依赖 ...");
    EXPECT_EQ(lines[5], "[Vellumorph] 启动失败: 安装依赖失败（退出码 2），请检查网络后重试");
    const auto calls = uv_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]["args"].strings().back(), test::utf8(dir_) + "\\apps\\vellumorph");
    // The old stamp stays.
    EXPECT_TRUE(test::read_file(stamp_file()).value_or("").starts_with(test::utf8(app_dir_) + "\n"));
}

TEST_F(PythonEnvStart, LaunchModesAndArguments) {
    first_start();
    const std::string gui_exe = data() + "\\python\\" + kInterpreter + "\\pythonw.exe";
    const std::string console_exe = data() + "\\venv\\Scripts\\python.exe";
    struct Case { std::optional<std::wstring> raw; std::string exe; std::vector<std::string> args; };
    const Case kCases[] = {
        {std::nullopt, gui_exe, {"-m", "vellumorph_app", "gui"}},
        {L"gui --debug", gui_exe, {"-m", "vellumorph_app", "gui", "--debug"}},
        {L"GUI", console_exe, {"-m", "vellumorph_app", "GUI"}},
        {L"--gui", console_exe, {"-m", "vellumorph_app", "--gui"}},
        {L"convert \"a b\"", console_exe, {"-m", "vellumorph_app", "convert", "a b"}},
        {L"convert \"C:\\My Data\\\\\" \"\" x\\\"y", console_exe, {"-m", "vellumorph_app", "convert", "C:\\My Data\\", "", "x\"y"}},
    };
    for (const auto& c : kCases) {
        test::RunSpec spec{.program = exe_, .raw_arguments = c.raw};
        spec.env = {{L"KESTRUNE_NET", L"cn"}, {L"FAKE_PYTHON_LOG", python_log_}, {L"FAKE_UV_LOG", uv_log_},
                    {L"FAKE_PYTHON_REPORT_ENV", L"__PYVENV_LAUNCHER__"}};
        const auto result = test::run(spec);
        EXPECT_EQ(result.exit_code, 0u) << result.err;
        const auto runs = python_runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0]["exe"].text, c.exe);
        EXPECT_EQ(runs[0]["args"].strings(), c.args);
        const bool gui = c.exe == gui_exe;
        const auto& launcher_var = runs[0]["env"]["__PYVENV_LAUNCHER__"];
        if (gui) {
            EXPECT_EQ(launcher_var.text, data() + "\\venv\\Scripts\\pythonw.exe");
            EXPECT_EQ(runs[0]["stdout"].text, "pipe");  // read into the app's log
            EXPECT_EQ(runs[0]["stderr"].text, "pipe");
            EXPECT_EQ(runs[0]["stdin"].text, "char");  // the null device
        } else {
            EXPECT_TRUE(launcher_var.is_null());
            EXPECT_EQ(runs[0]["stdout"].text, "disk");  // the test's capture file, inherited
            EXPECT_EQ(runs[0]["stderr"].text, "disk");
        }
    }
    EXPECT_TRUE(uv_calls().empty());
}

TEST_F(PythonEnvStart, ExitCodesPassThroughWholeInBothModes) {
    first_start();
    for (const std::wstring code : {L"3", L"0xC0000005", L"0xFFFFFFFF"}) {
        for (const auto& args : {std::vector<std::wstring>{}, std::vector<std::wstring>{L"run"}}) {
            const auto result = start(args, {{L"FAKE_PYTHON_EXIT", code}, {L"FAKE_PYTHON_ECHO", L"1"}});
            EXPECT_EQ(result.exit_code, static_cast<std::uint32_t>(std::wcstoul(code.c_str(), nullptr, 0)));
            // In console mode the app writes into the launcher's own streams.
            EXPECT_EQ(result.out, args.empty() ? "" : "app stdout\n");
            python_runs();
        }
    }
}

TEST_F(PythonEnvStart, GuiInterpreterIsPickedByByteOrderOfItsFolder) {
    // The interpreter is picked by byte order of the folder names among those of the app's
    // Python (3.13) holding a python.exe: "cpython-3.13.1-B" before "cpython-3.13.1-a" and
    // "cpython-3.13.14-...", while "cpython-3.13.0-partial" (no python.exe), interpreters of
    // another version or variant, other names and a python.exe lying directly in the folder
    // do not count.
    first_start();
    const std::string console_exe = data() + "\\venv\\Scripts\\python.exe";
    const std::wstring installs = data_ + L"\\python";
    const std::wstring original = installs + L"\\" + test::wide(kInterpreter);
    for (const wchar_t* name : {L"cpython-3.13.1-B", L"cpython-3.13.1-a", L"cpython-3.12.9-windows-x86_64-none",
                                L"cpython-3.13.0+freethreaded-windows-x86_64-none", L"B-1"}) {
        test::make_dirs(installs + L"\\" + name);
        test::copy_file(original + L"\\python.exe", installs + L"\\" + name + L"\\python.exe");
        test::copy_file(original + L"\\pythonw.exe", installs + L"\\" + name + L"\\pythonw.exe");
    }
    test::make_dirs(installs + L"\\cpython-3.13.0-partial");
    test::copy_file(original + L"\\pythonw.exe", installs + L"\\cpython-3.13.0-partial\\pythonw.exe");
    test::copy_file(original + L"\\python.exe", installs + L"\\python.exe");
    start();
    auto picked = python_runs();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0]["exe"].text, data() + "\\python\\cpython-3.13.1-B\\pythonw.exe");
    // A chosen interpreter without pythonw.exe beside it means console mode.
    test::remove_tree(installs + L"\\cpython-3.13.1-B\\pythonw.exe");
    start();
    picked = python_runs();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0]["exe"].text, console_exe);
}

TEST_F(PythonEnvStart, WithoutTheManagedInterpreterGuiModeFallsBackToTheConsole) {
    // Without the managed interpreter, GUI mode falls back to the console silently.
    first_start();
    const std::string console_exe = data() + "\\venv\\Scripts\\python.exe";
    test::remove_tree(data_ + L"\\python");
    auto result = start();
    EXPECT_EQ(result.exit_code, 0u);
    EXPECT_EQ(lines_of(result.err), std::vector<std::string>{});
    auto runs = python_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["exe"].text, console_exe);
    EXPECT_EQ(runs[0]["args"].strings(), (std::vector<std::string>{"-m", "vellumorph_app"}));
}

// An existing shared cache folder is used only when nobody but this user, SYSTEM and the
// Administrators may change it. Wine keeps no access lists: it shows one made from the host's
// owner and mode bits (another account's folder is owned by Anonymous, the "other" bits
// become an entry for Everyone), so the folders are made on the host's side.
TEST_F(PythonEnvStart, ASharedCacheFolderThatOthersMayChangeIsPassedOver) {
    if (!test::under_wine()) GTEST_SKIP() << "the folders are made with the host's modes and owners";
    first_start();
    const std::wstring shared = dir_.substr(0, 2) + L"\\UV_CACHE", local = dir_ + L"\\Local";
    const std::string private_cache = data() + "\\cache";
    const std::string note = "提示：共享缓存目录不可用，退回私有缓存 " + private_cache;
    struct Case { const char* what; const wchar_t* command; const wchar_t* argument; bool profile; std::string cache; };
    const Case kCases[] = {
        {"this user's, others may read", L"chmod", L"755", false, test::utf8(shared)},
        {"everyone may write", L"chmod", L"777", false, private_cache},
        {"everyone may write, a profile folder on the same drive", L"chmod", L"777", true, test::utf8(local) + "\\UV_CACHE"},
        {"another account's", L"chown", L"12345", false, private_cache},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        test::remove_tree(shared);
        test::remove_tree(local);
        test::make_dirs(shared);
        if (!host_command(c.command, c.argument, shared)) {
            test::remove_tree(shared);
            GTEST_SKIP() << "the host refused " << test::utf8(c.command) << " " << test::utf8(c.argument) << " (not root?)";
        }
        test::remove_tree(stamp_file());
        std::vector<std::pair<std::wstring, std::wstring>> env;
        if (c.profile) env.push_back({L"LOCALAPPDATA", local});
        const auto result = start({}, env);
        EXPECT_EQ(result.exit_code, 0u) << result.err;
        const auto lines = lines_of(result.err);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0] == note, c.cache == private_cache) << lines[0];
        const auto calls = uv_calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0]["env"]["UV_CACHE_DIR"].text, c.cache);
        EXPECT_FALSE(has_probe(shared));
        python_runs();
    }
    test::remove_tree(shared);
}

// A link in place of the shared folder is not used, whatever its target's rights: whoever made
// the link can point it elsewhere once the launcher has looked. Wine shows a host's symbolic
// link as a reparse point when it is opened as one.
TEST_F(PythonEnvStart, ALinkInPlaceOfTheSharedCacheFolderIsPassedOver) {
    if (!test::under_wine()) GTEST_SKIP() << "the link is made on the host's side";
    first_start();
    const std::wstring shared = dir_.substr(0, 2) + L"\\UV_CACHE", target = dir_ + L"\\cache-target";
    // Removed as the host's own entry: through Wine a link to a folder is taken for the folder.
    const auto remove_link = [&] { (void)host_command(L"rm", L"-f", shared); };
    remove_link();
    test::remove_tree(shared);
    test::make_dirs(target);
    ASSERT_TRUE(host_command(L"chmod", L"755", target));
    ASSERT_EQ(test::run({.program = L"Z:\\bin\\ln", .args = {L"-s", test::wide(test::host_path(target)), test::wide(test::host_path(shared))}}).exit_code, 0u);
    test::remove_tree(stamp_file());
    const auto result = start();
    EXPECT_EQ(result.exit_code, 0u) << result.err;
    const auto lines = lines_of(result.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "提示：共享缓存目录不可用，退回私有缓存 " + data() + "\\cache");
    const auto calls = uv_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["env"]["UV_CACHE_DIR"].text, data() + "\\cache");
    EXPECT_TRUE(test::folder_names(target).empty()) << "the launcher wrote through the link";
    python_runs();
    remove_link();
}

TEST_F(PythonEnvStart, CacheFallsBackToTheProfileFolderThenToThePrivateOne) {
    // Drive W: whose root cache cannot be made (a file stands in its place).
    use_drive(L"W:");
    test::remove_tree(L"W:\\UV_CACHE");
    test::write_file(L"W:\\UV_CACHE", "");
    const std::string private_cache = data() + "\\cache";

    auto result = start({}, {{L"LOCALAPPDATA", L"C:\\users\\profile\\AppData\\Local"}});
    EXPECT_EQ(result.exit_code, 0u) << result.err;
    auto lines = lines_of(result.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "提示：共享缓存目录不可用，退回私有缓存 " + private_cache);
    for (const auto& call : uv_calls()) EXPECT_EQ(call["env"]["UV_CACHE_DIR"].text, private_cache);

    // The same drive written in lower case qualifies, and uv is given that folder.
    const std::wstring local = dir_ + L"\\Local";
    const std::wstring lowered = L"w" + local.substr(1);
    test::remove_tree(stamp_file());
    result = start({}, {{L"LOCALAPPDATA", lowered}});
    EXPECT_EQ(result.exit_code, 0u) << result.err;
    lines = lines_of(result.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "[Vellumorph] 正在安装依赖（首次运行或 app 源码变化）...");
    const auto calls = uv_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["env"]["UV_CACHE_DIR"].text, test::utf8(lowered) + "\\UV_CACHE");
    EXPECT_TRUE(test::path_exists(local + L"\\UV_CACHE"));
    EXPECT_FALSE(has_probe(local + L"\\UV_CACHE"));
    test::remove_tree(L"W:\\UV_CACHE");
}

// The shared cache folder is held from its check to the start's last uv call: nobody can
// rename it (and put a folder of their own under its name) while uv works in it. It is free
// again while the app runs and once a killed launcher is gone. (A handle that lets nobody
// delete the folder blocks renaming it; Wine 8 honours that for folders too.)
TEST_F(PythonEnvStart, TheSharedCacheFolderCannotBeRenamedWhileUvUsesIt) {
    first_start();
    const std::wstring shared = dir_.substr(0, 2) + L"\\UV_CACHE", moved = shared + L"-moved";
    test::remove_tree(moved);
    // The error of moving the folder away now, put back at once when it moved; 0 when it did.
    const auto move_away = [&]() -> DWORD {
        if (!MoveFileExW(shared.c_str(), moved.c_str(), 0)) return GetLastError();
        EXPECT_TRUE(MoveFileExW(moved.c_str(), shared.c_str(), 0));
        return 0;
    };
    const auto wait_for = [](const std::wstring& file) {
        for (int i = 0; i < 6000 && !test::path_exists(file); ++i) Sleep(10);
        return test::path_exists(file);
    };
    EXPECT_EQ(move_away(), 0u) << "held between starts";

    struct Case { const wchar_t* step; std::wstring deciding_file; };
    const Case kCases[] = {{L"python", data_ + L"\\venv"}, {L"pip", stamp_file()}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(test::utf8(c.step));
        test::remove_tree(c.deciding_file);
        const std::wstring pid_file = dir_ + L"\\uv.pid";
        test::remove_tree(pid_file);
        auto started = test::start(spec({}, {{L"FAKE_UV_HANG", c.step}, {L"FAKE_UV_PID_FILE", pid_file}}));
        ASSERT_TRUE(wait_for(pid_file)) << "uv did not start";
        EXPECT_EQ(move_away(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        TerminateProcess(started.process(), 1);
        started.finish();
        EXPECT_EQ(move_away(), 0u) << "held after the launcher was killed";
        uv_calls();
    }

    first_start();
    const std::wstring running = dir_ + L"\\app";
    auto started = test::start(spec({L"run"}, {{L"FAKE_PYTHON_INTERRUPTIBLE", running}}));
    ASSERT_TRUE(wait_for(running + L".ready")) << "the app did not start";
    EXPECT_EQ(move_away(), 0u) << "held while the app runs";
    TerminateProcess(started.process(), 1);
    started.finish();
}

}  // namespace
}  // namespace vm
