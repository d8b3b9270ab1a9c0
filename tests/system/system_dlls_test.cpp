// Which system DLLs the launcher's process maps, as the app sees it from inside: a first start
// (probe, uv download) loads WinHTTP, CNG and Winsock; a warm start none of them, and runs
// even where they cannot be loaded at all. A DLL that cannot be loaded ends the start with
// the failure report, not a crash. Whole starts against the local mirror world.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "support/json_lines.h"
#include "support/mirror_world.h"
#include "support/sysrun.h"

namespace vm {
namespace {

const std::vector<std::string> kLoadedOnDemand = {"winhttp.dll", "bcrypt.dll", "ws2_32.dll", "advapi32.dll", "user32.dll"};

// Wine's loader refuses to load the named DLLs into programs of this file name, as long as
// this lives: an empty value under the program's DllOverrides key. Only that file name is
// affected, so tests running beside this one are not.
class RefusedDlls {
public:
    RefusedDlls(const std::wstring& program, const std::vector<std::wstring>& dlls)
        : key_(L"Software\\Wine\\AppDefaults\\" + program) {
        HKEY overrides = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (key_ + L"\\DllOverrides").c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                  &overrides, nullptr),
                  ERROR_SUCCESS);
        for (const auto& dll : dlls) {
            EXPECT_EQ(RegSetValueExW(overrides, dll.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(L""), sizeof(wchar_t)),
                      ERROR_SUCCESS);
        }
        RegCloseKey(overrides);
    }
    ~RefusedDlls() { RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str()); }
    RefusedDlls(const RefusedDlls&) = delete;
    RefusedDlls& operator=(const RefusedDlls&) = delete;

private:
    std::wstring key_;
};

class SystemDlls : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::fresh_dir(L"dlls-" + test::wide(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        const std::wstring app = dir_ + L"\\apps\\vellumorph";
        test::make_dirs(app + L"\\vellumorph_app");
        test::write_file(app + L"\\pyproject.toml", "[project]\nname = \"vellumorph-app\"\nversion = \"1.0\"\n");
        test::write_file(app + L"\\vellumorph_app\\__main__.py", "print('hi')\n");
        python_log_ = dir_ + L"\\python.log";
    }

    // A start of the launcher under that name beside the app, the edition left to it.
    test::RunResult start(const std::wstring& name = L"vellumorph.exe") {
        test::RunSpec spec{.program = test::install_launcher(dir_, name)};
        spec.env = {{L"FAKE_PYTHON_LOG", python_log_}, {L"FAKE_PYTHON_PARENT_MODULES", L"1"}};
        return test::run(spec);
    }

    // The launcher's modules while the app ran, from the app's one record since the last call.
    std::vector<std::string> launcher_modules() {
        const auto runs = test::parse_json_lines(test::read_file(python_log_).value_or(""));
        test::remove_tree(python_log_);
        EXPECT_EQ(runs.size(), 1u);
        return runs.empty() ? std::vector<std::string>{} : runs[0]["parent_modules"].strings();
    }

    static std::vector<std::string> on_demand_among(const std::vector<std::string>& modules) {
        std::vector<std::string> found;
        for (const auto& dll : kLoadedOnDemand) {
            if (std::find(modules.begin(), modules.end(), dll) != modules.end()) found.push_back(dll);
        }
        return found;
    }

    std::wstring dir_, python_log_;
};

TEST_F(SystemDlls, FirstStartLoadsWhatItUsesAndTheWarmStartNothingOfIt) {
    test::set_world();
    const auto first = start();
    ASSERT_EQ(first.exit_code, 0u) << first.err;
    auto modules = launcher_modules();
    ASSERT_NE(std::find(modules.begin(), modules.end(), "vellumorph.exe"), modules.end()) << "not the launcher's modules";
    // The probe, the download and its digest; ADVAPI32 only when the shared cache folder had
    // to be made, and WinHTTP may bring it along.
    for (const std::string dll : {"winhttp.dll", "bcrypt.dll", "ws2_32.dll"}) {
        EXPECT_NE(std::find(modules.begin(), modules.end(), dll), modules.end()) << dll;
    }

    // Edition cached, uv, interpreter, environment and app in place.
    const auto warm = start();
    ASSERT_EQ(warm.exit_code, 0u) << warm.err;
    EXPECT_EQ(warm.err, "[Vellumorph] 网络偏好: 国内（自动探测缓存 net.edition）\n");
    modules = launcher_modules();
    ASSERT_NE(std::find(modules.begin(), modules.end(), "vellumorph.exe"), modules.end());
    EXPECT_EQ(on_demand_among(modules), std::vector<std::string>{});

    // None of them could even be loaded: the warm start does not notice.
    test::set_world();
    const RefusedDlls refused_dlls(L"vellumorph-refusing.exe", {L"winhttp", L"bcrypt", L"ws2_32", L"advapi32"});
    const auto refused = start(L"vellumorph-refusing.exe");
    EXPECT_EQ(refused.exit_code, 0u) << refused.err;
    EXPECT_EQ(refused.err, warm.err);
    modules = launcher_modules();
    EXPECT_NE(std::find(modules.begin(), modules.end(), "vellumorph-refusing.exe"), modules.end());
    EXPECT_EQ(on_demand_among(modules), std::vector<std::string>{});
    EXPECT_TRUE(test::requests().empty());
}

TEST_F(SystemDlls, ADllThatCannotBeLoadedEndsTheStartWithItsName) {
    test::set_world();
    const RefusedDlls refused_dlls(L"vellumorph-no-winhttp.exe", {L"winhttp"});
    const auto result = start(L"vellumorph-no-winhttp.exe");
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_NE(result.err.find("\n[Vellumorph] 启动失败: 加载 winhttp.dll 失败: " + test::os_text(ERROR_MOD_NOT_FOUND) + "\n"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(test::path_exists(dir_ + L"\\.kestrune\\vellumorph\\uv\\uv.exe"));
    EXPECT_FALSE(test::path_exists(python_log_));
    EXPECT_TRUE(test::requests().empty());
}

}  // namespace
}  // namespace vm
