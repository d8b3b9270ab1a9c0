// First starts of the real launcher on a company network: the download sources from
// kestrune.config.toml (beside the exe, or the machine's own under ProgramData), served by the
// mirror world's company repository while the editions' hosts are dead; an offline folder on
// a share; and uv sealed against the settings that a PC happens to hold.
#include <windows.h>
#include <sddl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/known_folders.h"
#include "support/json_lines.h"
#include "support/mirror_world.h"
#include "support/sysrun.h"
#include "system/start_output.h"

namespace vm {
namespace {

using Env = std::vector<std::pair<std::wstring, std::wstring>>;

const std::string kPrefix = "[Vellumorph] ";
const std::string kAllEditionHostsDead = R"("dead": ["code", "proxy_a", "proxy_b", "domestic_index", "public_index"])";
const std::string kSecret = "s3cr3t-t0ken";
const std::string kCompany = "https://" + test::localhost(test::kMirrorWorldCompanyPort) + "/repo";
const std::string kCompanyWithCredentials = "https://deploy:" + kSecret + "@" + test::localhost(test::kMirrorWorldCompanyPort) + "/repo";
const std::string kCompanyShown = "https://deploy:****@" + test::localhost(test::kMirrorWorldCompanyPort) + "/repo";
// A port of the test range where nothing listens.
const std::string kNowhere = "https://" + test::localhost(static_cast<std::uint16_t>(test::kMirrorWorldCompanyPort + 1)) + "/simple";
const std::wstring kBuildTag = L"20251120";
const std::wstring kBuildFile = L"cpython-3.13.14+20251120-x86_64-pc-windows-msvc-install_only_stripped.tar.gz";

using test::in_order;
constexpr auto lines_of = test::lines_without_progress;

bool has_line_starting(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
}

// The mirror world's requests by role; a dead host's entry records a connection only.
std::vector<test::Json> requests_of(const std::string& role) {
    std::vector<test::Json> out;
    for (const auto& line : test::requests()) {
        const test::Json request = test::parse_json(line);
        if (request["role"].text == role) out.push_back(request);
    }
    return out;
}

std::vector<std::string> roles_seen() {
    std::vector<std::string> roles;
    for (const auto& line : test::requests()) roles.push_back(test::parse_json(line)["role"].text);
    return roles;
}

std::string header(const test::Json& request, const std::string& name) {
    for (const auto& pair : request["headers"].items) {
        if (pair.items.size() == 2 && _stricmp(pair.items[0].text.c_str(), name.c_str()) == 0) return pair.items[1].text;
    }
    return {};
}

class CompanySources : public ::testing::Test {
protected:
    void SetUp() override {
        test::set_world();
        use(test::fresh_dir(L"company-" + test::wide(::testing::UnitTest::GetInstance()->current_test_info()->name())));
    }

    void use(const std::wstring& dir) {
        dir_ = dir;
        app_ = test::write_app_sources(dir_);
        exe_ = test::install_launcher(dir_);
        data_ = dir_ + L"\\.kestrune\\vellumorph";
        uv_log_ = dir_ + L"\\uv.log";
        app_log_ = dir_ + L"\\app.log";
        // What the machine says unless a test names its own: a ProgramData without the file.
        program_data_ = dir_ + L"\\ProgramData";
        test::make_dirs(program_data_);
    }

    void configure(const std::string& text) { test::write_file(dir_ + L"\\kestrune.config.toml", text); }

    test::RunResult start(Env extra = {}, std::wstring cwd = {}) {
        Env env = {{L"FAKE_UV_LOG", uv_log_}, {L"FAKE_PYTHON_LOG", app_log_}, {L"ProgramData", program_data_}};
        env.insert(env.end(), extra.begin(), extra.end());
        return test::run({.program = exe_, .args = {L"run"}, .env = std::move(env), .cwd = std::move(cwd)});
    }

    std::vector<test::Json> uv_calls() const { return test::parse_json_lines(test::read_file(uv_log_).value_or("")); }
    std::size_t app_runs() const { return test::parse_json_lines(test::read_file(app_log_).value_or("")).size(); }
    std::string line(const std::string& text) const { return kPrefix + text; }
    std::string uv_ready() const { return line("uv 就绪: " + test::utf8(data_ + L"\\uv\\uv.exe")); }
    std::string venv_ready() const { return line("Python 环境就绪: " + test::utf8(data_ + L"\\venv")); }

    std::wstring dir_, app_, exe_, data_, uv_log_, app_log_, program_data_;
};

// Everything from the company's repository, with credentials: no edition is chosen (no probe,
// no summary line, no net.edition), no edition host sees a connection, and the secret is on
// no line.
TEST_F(CompanySources, AWholeFirstStartFromTheCompanyRepository) {
    test::set_world(kAllEditionHostsDead + R"(, "company_auth": "deploy:)" + kSecret + "\"");
    configure("# IT's sources\nuv_mirror = \"" + kCompanyWithCredentials + "/uv/\"\npython_mirror = '" + kCompanyWithCredentials +
              "/python'\nindex = " + kCompanyWithCredentials + "/simple\n");
    const auto first = start();
    ASSERT_EQ(first.exit_code, 0u) << first.err;
    EXPECT_EQ(app_runs(), 1u);
    const std::vector<std::string> expected = {
        line("下载源来自配置文件 kestrune.config.toml"),
        line("首次运行（配置的下载源），正在下载 uv 0.11.28 ..."),
        line("  镜像: " + kCompanyShown + "/uv/"),
        uv_ready(),
        line("正在安装 Python 3.13（首次约 1~3 分钟，取决于网络）..."),
        line("使用配置的下载源下载安装 Python 3.13 ..."),
        venv_ready(),
        line("正在安装依赖（首次运行或 app 源码变化）..."),
        line("使用配置的下载源安装依赖 ..."),
        line("依赖安装完成"),
    };
    EXPECT_EQ(lines_of(first.err), expected) << first.err;
    EXPECT_EQ(first.err.find(kSecret), std::string::npos);
    EXPECT_FALSE(test::path_exists(data_ + L"\\net.edition"));

    // Only the company's host was asked; the archive with the URL's credentials, once the
    // host asked for them.
    for (const auto& role : roles_seen()) EXPECT_EQ(role, "company");
    const auto company = requests_of("company");
    ASSERT_FALSE(company.empty());
    EXPECT_EQ(company.back()["path"].text, "/repo/uv/0.11.28/uv-x86_64-pc-windows-msvc.zip");
    EXPECT_EQ(header(company.back(), "Authorization"), "Basic ZGVwbG95OnMzY3IzdC10MGtlbg==");

    // uv gets the sources as configured (its own business to keep the secret), in every call.
    const auto calls = uv_calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0]["env"]["UV_PYTHON_INSTALL_MIRROR"].text, kCompanyWithCredentials + "/python");
    for (const auto& call : calls) {
        EXPECT_EQ(call["env"]["UV_DEFAULT_INDEX"].text, kCompanyWithCredentials + "/simple");
        EXPECT_EQ(call["uv_vars"]["UV_NO_CONFIG"].text, "1");
    }

    test::set_world(kAllEditionHostsDead);
    const auto warm = start();
    EXPECT_EQ(warm.exit_code, 0u);
    EXPECT_EQ(warm.err, "");
    EXPECT_EQ(app_runs(), 2u);
    EXPECT_EQ(test::requests(), std::vector<std::string>{});
}

// Only the index configured: uv and the interpreter come through the edition as usual, the
// dependencies from the company's index, also in the second attempt; and the index's
// credentials never reach the screen, not even in the failure report.
TEST_F(CompanySources, OnlyTheIndexConfigured) {
    configure("index = \"" + kCompanyWithCredentials + "/simple\"\n");
    const Env env = {{L"KESTRUNE_NET", L"cn"}, {L"FAKE_UV_VERBOSE", L"1"}};
    const auto served = start(env);
    ASSERT_EQ(served.exit_code, 0u) << served.err;
    const auto lines = test::split_lines(served.err);
    EXPECT_TRUE(in_order(lines, {line("网络偏好: 国内（环境变量 KESTRUNE_NET）"), line("首次运行（国内网络优先），正在下载 uv 0.11.28 ..."),
                                 uv_ready(), line("使用国内网络下载安装 Python 3.13 ..."), venv_ready(),
                                 line("下载源来自配置文件 kestrune.config.toml"), line("使用配置的下载源安装依赖 ..."), line("依赖安装完成")}))
        << served.err;
    auto calls = uv_calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(calls[0]["env"]["UV_PYTHON_INSTALL_MIRROR"].text.starts_with("https://" + test::localhost(test::kMirrorWorldPorts.proxy_a)));
    EXPECT_EQ(calls[2]["env"]["UV_DEFAULT_INDEX"].text, kCompanyWithCredentials + "/simple");

    // The company's index down (the edition's indexes only count who comes).
    use(test::fresh_dir(L"company-index-down"));
    configure("index = \"" + kCompanyWithCredentials + "/simple\"\n");
    test::set_world(R"("down": ["company"], "dead": ["domestic_index", "public_index"])");
    const auto failed = start(env);
    EXPECT_EQ(failed.exit_code, 1u) << failed.err;
    EXPECT_TRUE(in_order(test::split_lines(failed.err),
                         {line("使用配置的下载源安装依赖 ..."), line("安装依赖失败（配置的下载源不可达），重试一次 ..."),
                          line("使用配置的下载源安装依赖 ..."), line("启动失败: 安装依赖失败（退出码 2），请检查网络后重试")}))
        << failed.err;
    EXPECT_EQ(failed.err.find(kSecret), std::string::npos) << failed.err;
    calls = uv_calls();
    ASSERT_EQ(calls.size(), 4u);
    for (const auto i : {2, 3}) EXPECT_EQ(calls[i]["env"]["UV_DEFAULT_INDEX"].text, kCompanyWithCredentials + "/simple");
    // No edition index was asked for the dependencies.
    EXPECT_EQ(requests_of("domestic_index").size() + requests_of("public_index").size(), 0u);
}

// The uv base's credentials go only to its own host when it asks, and appear masked in the
// attempt and failure lines and in the report; a malformed value warns without its secret.
TEST_F(CompanySources, CredentialsNeverReachTheScreen) {
    test::set_world(R"("company_auth": "deploy:another", "uv": {"code": {"status": 404}, "proxy_a": {"status": 404}, "proxy_b": {"status": 404}})");
    configure("uv_mirror = \"" + kCompanyWithCredentials + "/uv\"\npython_mirror = \"http://deploy:" + kSecret + "@localhost/python\"\n");
    const auto result = start({{L"KESTRUNE_NET", L"cn"}});
    EXPECT_EQ(result.exit_code, 1u) << result.err;
    const auto lines = test::split_lines(result.err);
    const std::string failed = "镜像 " + kCompanyShown + "/uv 下载失败: HTTP 401 Unauthorized";
    EXPECT_TRUE(in_order(lines, {"警告: kestrune.config.toml 中 python_mirror 值无法使用（只接受 https:// 或 file:// 地址），已忽略",
                                 line("下载源来自配置文件 kestrune.config.toml"), line("首次运行（配置的下载源），正在下载 uv 0.11.28 ..."),
                                 line("  镜像: " + kCompanyShown + "/uv"), line("  该镜像失败，尝试下一个: " + failed),
                                 line("网络偏好: 国内（环境变量 KESTRUNE_NET）"), line("首次运行（国内网络优先），正在下载 uv 0.11.28 ...")}))
        << result.err;
    EXPECT_TRUE(has_line_starting(lines, line("启动失败: 镜像 ")));
    EXPECT_EQ(result.err.find(kSecret), std::string::npos) << result.err;
    // Asked once without credentials, then once with them, at the host that asked.
    const auto company = requests_of("company");
    ASSERT_EQ(company.size(), 2u);
    EXPECT_EQ(header(company[0], "Authorization"), "");
    EXPECT_EQ(header(company[1], "Authorization"), "Basic ZGVwbG95OnMzY3IzdC10MGtlbg==");
    for (const auto& role : {"code", "proxy_a", "proxy_b"}) {
        for (const auto& request : requests_of(role)) EXPECT_EQ(header(request, "Authorization"), "") << role;
    }
}

// The credentials go to the URL's own host when it asks, over HTTPS, also after redirects
// that lead back to it; never to another host, also when that one asks for them.
TEST_F(CompanySources, CredentialsGoOnlyToTheirOwnHost) {
    configure("uv_mirror = \"" + kCompanyWithCredentials + "/uv/\"\n");
    const std::string auth = R"("company_auth": "deploy:)" + kSecret + "\"";
    const std::string basic = "Basic ZGVwbG95OnMzY3IzdC10MGtlbg==";

    // Company -> code host -> company, which asks again.
    test::set_world(auth + R"(, "uv": {"company": {"redirect": 2, "then": {"file": "uv.zip"}}})");
    auto result = start({{L"KESTRUNE_NET", L"cn"}});
    ASSERT_EQ(result.exit_code, 0u) << result.err;
    EXPECT_TRUE(in_order(lines_of(result.err), {line("  镜像: " + kCompanyShown + "/uv/"), uv_ready()})) << result.err;
    EXPECT_FALSE(has_line_starting(lines_of(result.err), line("  该镜像失败"))) << result.err;
    std::vector<std::string> company_paths;
    for (const auto& request : requests_of("company")) {
        company_paths.push_back(request["path"].text + (header(request, "Authorization") == basic ? " +" : ""));
    }
    EXPECT_EQ(company_paths, (std::vector<std::string>{"/repo/uv/0.11.28/uv-x86_64-pc-windows-msvc.zip",
                                                       "/repo/uv/0.11.28/uv-x86_64-pc-windows-msvc.zip +", "/__r/company/2",
                                                       "/__r/company/2 +"}));
    ASSERT_EQ(requests_of("code").size(), 1u);
    EXPECT_EQ(header(requests_of("code")[0], "Authorization"), "");

    // Company -> code host, which asks: it gets nothing, and the base fails.
    use(test::fresh_dir(L"company-foreign-challenge"));
    configure("uv_mirror = \"" + kCompanyWithCredentials + "/uv/\"\n");
    test::set_world(auth + R"(, "uv": {"company": {"redirect": 1, "then": {"challenge": true}}})");
    result = start({{L"KESTRUNE_NET", L"cn"}});
    ASSERT_EQ(result.exit_code, 0u) << result.err;
    EXPECT_TRUE(in_order(lines_of(result.err), {line("  该镜像失败，尝试下一个: 镜像 " + kCompanyShown + "/uv/ 下载失败: HTTP 401 Unauthorized"),
                                                 line("网络偏好: 国内（环境变量 KESTRUNE_NET）"), uv_ready()}))
        << result.err;
    for (const auto& request : requests_of("code")) EXPECT_EQ(header(request, "Authorization"), "") << request["path"].text;
    EXPECT_EQ(result.err.find(kSecret), std::string::npos);
}

// An offline folder on a share that the configuration names: each part from the folder
// beside the exe when it has it, else from the share; no network at all.
TEST_F(CompanySources, AnOfflineFolderOnAShare) {
    // Wine maps \\server\share to the prefix's dosdevices\unc\server\share.
    const auto prefix = test::wide(std::string(getenv("WINEPREFIX") ? getenv("WINEPREFIX") : ""));
    if (!test::under_wine() || prefix.empty()) GTEST_SKIP() << "needs a share: under Wine one is made in the prefix";
    std::wstring unc_root = L"Z:" + prefix + L"\\dosdevices\\unc";
    std::replace(unc_root.begin(), unc_root.end(), L'/', L'\\');
    const std::wstring share_dir = unc_root + L"\\fileserver\\apps\\kestrune-offline";
    const std::wstring share = L"\\\\fileserver\\apps\\kestrune-offline";
    test::remove_tree(unc_root + L"\\fileserver");
    test::make_dirs(share_dir + L"\\python\\" + kBuildTag);
    test::make_dirs(share_dir + L"\\wheels");
    test::copy_file(test::mirror_world_dir() + L"\\files\\" + kBuildTag + L"\\" + kBuildFile, share_dir + L"\\python\\" + kBuildTag + L"\\" + kBuildFile);
    test::copy_file(test::mirror_archive(L"infozip.zip"), share_dir + L"\\uv-x86_64-pc-windows-msvc.zip");  // never taken
    // Beside the exe only the uv archive: it comes first.
    test::make_dirs(dir_ + L"\\kestrune-offline");
    test::copy_file(test::mirror_archive(L"uv.zip"), dir_ + L"\\kestrune-offline\\uv-x86_64-pc-windows-msvc.zip");
    configure("offline = '" + test::utf8(share) + "'\n");
    test::set_world(kAllEditionHostsDead);

    const auto result = start();
    ASSERT_EQ(result.exit_code, 0u) << result.err;
    const std::string shown = test::utf8(share);
    const std::vector<std::string> expected = {
        line("使用离线目录 kestrune-offline 安装 uv 0.11.28 ..."),
        uv_ready(),
        line("正在安装 Python 3.13（首次约 1~3 分钟，取决于网络）..."),
        line("使用离线目录 " + shown + " 安装 Python 3.13 ..."),
        venv_ready(),
        line("正在安装依赖（首次运行或 app 源码变化）..."),
        line("使用离线目录 " + shown + " 安装依赖 ..."),
        line("依赖安装完成"),
    };
    EXPECT_EQ(test::split_lines(result.err), expected) << result.err;
    EXPECT_EQ(test::requests(), std::vector<std::string>{});
    EXPECT_FALSE(test::path_exists(data_ + L"\\net.edition"));
    const auto calls = uv_calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0]["env"]["UV_PYTHON_INSTALL_MIRROR"].text, "file://fileserver/apps/kestrune-offline/python");
    EXPECT_EQ(calls[2]["args"].strings().at(5), test::utf8(share + L"\\wheels"));
    test::remove_tree(unc_root + L"\\fileserver");

    // A share that does not answer is named once, and the network serves.
    use(test::fresh_dir(L"company-share-missing"));
    configure("offline = \\\\nohost\\apps\\kestrune-offline\n");
    test::set_world();
    const auto missing = start({{L"KESTRUNE_NET", L"cn"}});
    ASSERT_EQ(missing.exit_code, 0u) << missing.err;
    const auto lines = test::split_lines(missing.err);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "警告: 离线目录 \\\\nohost\\apps\\kestrune-offline 不是可读取的文件夹，已忽略"), 1)
        << missing.err;
    EXPECT_TRUE(in_order(lines, {line("使用国内网络下载安装 Python 3.13 ..."), line("使用国内网络安装依赖 ...")})) << missing.err;
}

// A hostile uv configuration (the user's, the machine's, the current folder's, a file named by
// UV_CONFIG_FILE) and stray UV_* variables: the first start works as without them, and every
// uv call carries UV_NO_CONFIG and none of the strays. Each setup does break the stand-in
// when it reads it, as it would break uv.
TEST_F(CompanySources, UvIsSealedAgainstTheMachinesSettings) {
    const std::wstring kMachineUvConfig = L"C:\\ProgramData\\uv\\uv.toml";
    struct Removed {
        std::wstring path;
        ~Removed() { DeleteFileW(path.c_str()); }
    } machine_config{kMachineUvConfig};
    DeleteFileW(kMachineUvConfig.c_str());
    test::set_world(R"("down": ["company"])");
    const std::string hostile = "offline = true\n\n[[index]]\nurl = \"" + kNowhere + "\"\n";
    struct Case {
        const char* name;
        std::function<void(Env&, std::wstring& cwd)> arrange;
        std::vector<std::wstring> strays;  // UV_* variables set for the launcher
        bool breaks_uv;                    // the stand-in fails when it reads the setup
    };
    const std::vector<Case> cases = {
        {"the user's uv.toml",
         [&](Env& env, std::wstring&) {
             test::make_dirs(dir_ + L"\\AppData\\uv");
             test::write_file(dir_ + L"\\AppData\\uv\\uv.toml", hostile);
             env.emplace_back(L"APPDATA", dir_ + L"\\AppData");
         },
         {}, true},
        // Wine gives every process SystemDrive=C:, so this one is the private prefix's own,
        // there only while this case runs. Every other test's uv runs sealed by its launcher.
        {"the machine's uv.toml",
         [&](Env&, std::wstring&) {
             test::make_dirs(kMachineUvConfig.substr(0, kMachineUvConfig.rfind(L'\\')));
             test::write_file(kMachineUvConfig, "[[index]]\nurl = \"" + kNowhere + "\"\n");
         },
         {}, true},
        {"a uv.toml in the current folder",
         [&](Env&, std::wstring& cwd) {
             cwd = dir_ + L"\\prompt";
             test::make_dirs(cwd);
             test::write_file(cwd + L"\\uv.toml", hostile);
         },
         {}, true},
        {"a pyproject.toml above the current folder",
         [&](Env&, std::wstring& cwd) {
             test::make_dirs(dir_ + L"\\project\\src");
             test::write_file(dir_ + L"\\project\\pyproject.toml", "[project]\nname = \"x\"\n\n[tool.uv]\noffline = true\n");
             cwd = dir_ + L"\\project\\src";
         },
         {}, true},
        {"UV_CONFIG_FILE",
         [&](Env& env, std::wstring&) {
             test::write_file(dir_ + L"\\hostile.toml", hostile);
             env.emplace_back(L"UV_CONFIG_FILE", dir_ + L"\\hostile.toml");
         },
         {L"UV_CONFIG_FILE"}, true},
        {"UV_OFFLINE", [&](Env& env, std::wstring&) { env.emplace_back(L"UV_OFFLINE", L"1"); }, {L"UV_OFFLINE"}, true},
        {"UV_INDEX", [&](Env& env, std::wstring&) { env.emplace_back(L"uv_index", test::wide(kNowhere)); }, {L"uv_index"}, true},
        {"UV_EXTRA_INDEX_URL", [&](Env& env, std::wstring&) { env.emplace_back(L"UV_EXTRA_INDEX_URL", test::wide(kNowhere)); },
         {L"UV_EXTRA_INDEX_URL"}, true},
        {"variables that change what or how uv installs",
         [&](Env& env, std::wstring&) {
             env.emplace_back(L"UV_PYTHON", L"C:\\Python313\\python.exe");
             env.emplace_back(L"UV_NO_CACHE", L"1");
             env.emplace_back(L"UV_PYTHON_PREFERENCE", L"only-system");
             env.emplace_back(L"UV_INSECURE_HOST", L"localhost");
             env.emplace_back(L"UV_NO_CONFIG", L"0");
         },
         {L"UV_PYTHON", L"UV_NO_CACHE", L"UV_PYTHON_PREFERENCE", L"UV_INSECURE_HOST"}, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(test::fresh_dir(L"company-sealed-" + std::to_wstring(++n)));
        Env env = {{L"KESTRUNE_NET", L"cn"}, {L"UV_HTTP_TIMEOUT", L"120"}};
        std::wstring cwd;
        c.arrange(env, cwd);
        const auto result = start(env, cwd);
        ASSERT_EQ(result.exit_code, 0u) << result.err;
        EXPECT_EQ(app_runs(), 1u);
        const auto lines = test::split_lines(result.err);
        EXPECT_TRUE(in_order(lines, {line("使用国内网络下载安装 Python 3.13 ..."), venv_ready(), line("使用国内网络安装依赖 ..."), line("依赖安装完成")}))
            << result.err;
        EXPECT_FALSE(has_line_starting(lines, line("下载安装 Python 3.13失败"))) << result.err;
        EXPECT_FALSE(has_line_starting(lines, line("安装依赖失败"))) << result.err;
        const auto calls = uv_calls();
        ASSERT_EQ(calls.size(), 3u);
        for (const auto& call : calls) {
            EXPECT_EQ(call["uv_vars"]["UV_NO_CONFIG"].text, "1");
            // A variable that says how to reach the network passes.
            EXPECT_EQ(call["uv_vars"]["UV_HTTP_TIMEOUT"].text, "120");
            for (const auto& stray : c.strays) {
                for (const auto& [name, value] : call["uv_vars"].fields) EXPECT_NE(_wcsicmp(test::wide(name).c_str(), stray.c_str()), 0) << name;
            }
        }
        if (!c.breaks_uv) continue;
        // The same dependency install, by the same uv in the same environment and folder,
        // without the launcher's seal: it fails.
        Env unsealed = env;
        unsealed.emplace_back(L"UV_DEFAULT_INDEX", test::wide("https://" + test::localhost(test::kMirrorWorldPorts.domestic_index) + "/pypi/simple/"));
        unsealed.emplace_back(L"UV_PYTHON_INSTALL_DIR", data_ + L"\\python");
        test::remove_tree(data_ + L"\\venv\\Lib\\site-packages\\vellumorph-app.installed");
        const auto direct = test::run({.program = data_ + L"\\uv\\uv.exe",
                                       .args = {L"pip", L"install", L"--python", data_ + L"\\venv\\Scripts\\python.exe", app_},
                                       .env = unsealed,
                                       .cwd = cwd});
        EXPECT_NE(direct.exit_code, 0u) << "the stand-in ignored " << c.name;
        DeleteFileW(kMachineUvConfig.c_str());
    }
}

// The machine's file: its sources win over the file beside the exe, and its `net` counts
// where that file has none; passed over, with a warning, when others may change it or its
// folder. Under Wine an access list is made from the file's mode bits: "others may write" is
// what Wine can show, an owner or an Administrators entry is not.
TEST_F(CompanySources, TheMachinesFile) {
    const std::string machine_index = kCompany + "/simple";
    const std::string own_index = "https://" + test::localhost(test::kMirrorWorldPorts.public_index) + "/simple";
    std::wstring folder, file;
    const auto arrange = [&](const std::string& beside_exe) {
        folder = program_data_ + L"\\kestrune";
        file = folder + L"\\kestrune.config.toml";
        test::make_dirs(folder);
        test::write_file(file, "net = en\nindex = \"" + machine_index + "\"\n");
        configure("index = \"" + own_index + "\"\n" + beside_exe);
    };
    const auto index_used = [&] {
        const auto calls = uv_calls();
        return calls.empty() ? std::string() : calls.back()["env"]["UV_DEFAULT_INDEX"].text;
    };

    arrange("");
    auto result = start();
    ASSERT_EQ(result.exit_code, 0u) << result.err;
    auto lines = test::split_lines(result.err);
    EXPECT_TRUE(in_order(lines, {line("网络偏好: 国际（配置文件 kestrune.config.toml）"), line("下载源来自配置文件 " + test::utf8(file)),
                                 line("使用配置的下载源安装依赖 ...")}))
        << result.err;
    EXPECT_EQ(index_used(), machine_index);

    // A warm start reads the machine's file (its account and access list through ntdll) and
    // maps no DLL for it, nor any other that it does not use.
    test::remove_tree(app_log_);
    const auto warm = start({{L"FAKE_PYTHON_PARENT_MODULES", L"1"}});
    ASSERT_EQ(warm.exit_code, 0u) << warm.err;
    EXPECT_EQ(warm.err, "");
    const auto runs = test::parse_json_lines(test::read_file(app_log_).value_or(""));
    ASSERT_EQ(runs.size(), 1u);
    const auto modules = runs[0]["parent_modules"].strings();
    ASSERT_NE(std::find(modules.begin(), modules.end(), "vellumorph.exe"), modules.end());
    for (const std::string dll : {"shell32.dll", "ole32.dll", "advapi32.dll", "winhttp.dll", "bcrypt.dll", "ws2_32.dll"}) {
        EXPECT_EQ(std::find(modules.begin(), modules.end(), dll), modules.end()) << dll;
    }

    // The file beside the exe pins its own edition; the machine's sources still win.
    use(test::fresh_dir(L"company-machine-own-net"));
    arrange("net = cn\n");
    result = start();
    ASSERT_EQ(result.exit_code, 0u) << result.err;
    EXPECT_TRUE(in_order(test::split_lines(result.err), {line("网络偏好: 国内（配置文件 kestrune.config.toml）")})) << result.err;
    EXPECT_EQ(index_used(), machine_index);

    // Open to others' changes, the file or its folder: passed over, as if it were not there.
    for (const bool open_folder : {false, true}) {
        SCOPED_TRACE(open_folder ? "folder open to others" : "file open to others");
        use(test::fresh_dir(open_folder ? L"company-machine-open-folder" : L"company-machine-open-file"));
        arrange("");
        PSECURITY_DESCRIPTOR everyone = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1, &everyone, nullptr));
        EXPECT_TRUE(SetFileSecurityW((open_folder ? folder : file).c_str(), DACL_SECURITY_INFORMATION, everyone));
        LocalFree(everyone);
        result = start({{L"KESTRUNE_NET", L"cn"}});
        ASSERT_EQ(result.exit_code, 0u) << result.err;
        lines = test::split_lines(result.err);
        EXPECT_EQ(lines.front(), "警告: " + test::utf8(file) + " 可被其他用户修改，已忽略") << result.err;
        EXPECT_TRUE(in_order(lines, {line("下载源来自配置文件 kestrune.config.toml")})) << result.err;
        EXPECT_EQ(index_used(), own_index);
    }
}

// The machine's folder: from ProgramData, and from the known-folder API only where that is
// missing or names no full path.
TEST(MachineFolder, FromTheVariableElseTheKnownFolder) {
    PWSTR known = nullptr;
    ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &known), S_OK);
    const std::wstring system_answer = known;
    CoTaskMemFree(known);
    std::optional<std::wstring> saved;
    if (const DWORD size = GetEnvironmentVariableW(L"ProgramData", nullptr, 0); size > 0) {
        saved = std::wstring(size, L'\0');
        saved->resize(GetEnvironmentVariableW(L"ProgramData", saved->data(), size));
    }
    struct Case {
        const wchar_t* value;  // nullptr: unset
        std::wstring expected;
    };
    const Case cases[] = {
        {L"D:\\Machine Data", L"D:\\Machine Data"},
        {L"\\\\it\\share\\data", L"\\\\it\\share\\data"},
        {nullptr, system_answer},
        {L"", system_answer},
        {L"relative\\data", system_answer},
    };
    for (const auto& c : cases) {
        SetEnvironmentVariableW(L"ProgramData", c.value);
        EXPECT_EQ(platform::program_data_folder(), c.expected) << (c.value ? test::utf8(c.value) : "unset");
    }
    SetEnvironmentVariableW(L"ProgramData", saved ? saved->c_str() : nullptr);
}

}  // namespace
}  // namespace vm
