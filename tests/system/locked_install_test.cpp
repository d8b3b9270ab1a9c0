// First starts of the real launcher with a lock (AppDir\pylock.toml) beside the app's
// sources, against the mirror world, whose indexes serve newer versions than the lock pins.
// The stand-in uv installs a lock as uv does: the lock's own files, each checked against the
// lock's hash.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/json_lines.h"
#include "support/mirror_world.h"
#include "support/sysrun.h"

namespace vm {
namespace {

using Env = std::vector<std::pair<std::wstring, std::wstring>>;

const std::string kPrefix = "[Vellumorph] ";
const std::string kAllDead = R"("dead": ["code", "proxy_a", "proxy_b", "domestic_index", "public_index"])";

// One package of a lock: its wheel on the public index, with the digest of the index's file
// unless `hash` says otherwise ("" for none).
struct Entry {
    std::string name, version, file;
    std::optional<std::string> hash = std::nullopt;
    std::string marker = "";
};

std::string public_url(const std::string& file) {
    return "https://" + test::localhost(test::kMirrorWorldPorts.public_index) + "/packages/" + file;
}

std::string wheel_digest(const std::string& file) {
    return test::file_sha256(test::mirror_world_dir() + L"\\wheels\\" + test::wide(file));
}

// A lock as `uv pip compile --generate-hashes --format pylock.toml` writes it; `where` gives
// each wheel's location (url = "..." or path = "...").
std::string lock_text(const std::vector<Entry>& entries, bool local_paths = false) {
    std::string text = "lock-version = \"1.0\"\ncreated-by = \"uv\"\nrequires-python = \">=3.13\"\n";
    for (const auto& e : entries) {
        text += "\n[[packages]]\nname = \"" + e.name + "\"\nversion = \"" + e.version + "\"\n";
        if (!e.marker.empty()) text += "marker = \"" + e.marker + "\"\n";
        text += "index = \"https://" + test::localhost(test::kMirrorWorldPorts.public_index) + "/simple\"\n";
        const std::string location = local_paths ? "path = \"" + e.file + "\"" : "url = \"" + public_url(e.file) + "\"";
        const std::string hash = e.hash.value_or(wheel_digest(e.file));
        text += "wheels = [\n    { " + location + ", upload-time = 2024-01-01T00:00:00Z, size = 1234" +
                (hash.empty() ? std::string() : ", hashes = { sha256 = \"" + hash + "\" }") + " },\n]\n";
    }
    return text;
}

const Entry kPalette{"vellum-palette", "1.0.0", "vellum_palette-1.0.0-py3-none-any.whl"};
const Entry kBackend{"vellum-build", "1.0.0", "vellum_build-1.0.0-py3-none-any.whl"};
// Only for Linux: the lock lists it, a Windows start leaves it out.
const Entry kLinuxOnly{"vellum-linuxsupport", "1.0.0", "vellum_linuxsupport-1.0.0-py3-none-any.whl", std::nullopt,
                       "sys_platform == 'linux'"};

class LockedInstall : public ::testing::Test {
protected:
    void SetUp() override {
        test::set_world();
        dir_ = test::fresh_dir(L"locked-" + test::wide(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        app_ = test::write_app_sources(dir_);
        test::write_file(app_ + L"\\pyproject.toml",
                         "[build-system]\nrequires = [\"vellum-build>=1.0\"]\nbuild-backend = \"vellum_build\"\n\n"
                         "[project]\nname = \"vellumorph-app\"\nversion = \"1.0\"\ndependencies = [\"vellum-palette\"]\n");
        exe_ = test::install_launcher(dir_);
        data_ = dir_ + L"\\.kestrune\\vellumorph";
        uv_log_ = dir_ + L"\\uv.log";
        app_log_ = dir_ + L"\\app.log";
    }

    void lock(const std::vector<Entry>& entries) { test::write_file(app_ + L"\\pylock.toml", lock_text(entries)); }

    test::RunResult start(Env extra = {{L"KESTRUNE_NET", L"en"}}) {
        Env env = {{L"FAKE_UV_LOG", uv_log_}, {L"FAKE_PYTHON_LOG", app_log_}};
        env.insert(env.end(), extra.begin(), extra.end());
        return test::run({.program = exe_, .args = {L"run"}, .env = std::move(env)});
    }

    std::wstring app_dir() const {
        auto canonical = platform::final_path(app_);
        return canonical ? *canonical : app_;
    }
    std::vector<test::Json> uv_calls() const { return test::parse_json_lines(test::read_file(uv_log_).value_or("")); }
    std::size_t app_runs() const { return test::parse_json_lines(test::read_file(app_log_).value_or("")).size(); }
    std::string line(const std::string& text) const { return kPrefix + text; }
    std::string venv_python() const { return test::utf8(data_ + L"\\venv\\Scripts\\python.exe"); }

    // The locked packages in the environment, as "name version".
    std::vector<std::string> installed() const {
        std::vector<std::string> found;
        const std::wstring site = data_ + L"\\venv\\Lib\\site-packages";
        for (const auto& name : test::folder_names(site)) {
            if (!name.ends_with(L".locked")) continue;
            const auto record = test::parse_json(test::read_file(site + L"\\" + name).value_or("{}"));
            found.push_back(record["name"].text + " " + record["version"].text);
        }
        return found;
    }
    bool app_installed() const { return test::path_exists(data_ + L"\\venv\\Lib\\site-packages\\vellumorph-app.installed"); }

    std::wstring dir_, app_, exe_, data_, uv_log_, app_log_;
};

// The lock's versions, from the lock's own URLs, while the index offers newer ones; then the
// app from its sources with the backend the lock installed, and nothing else.
TEST_F(LockedInstall, FirstStartInstallsTheLockedVersions) {
    lock({kPalette, kBackend, kLinuxOnly});
    const auto first = start();
    ASSERT_EQ(first.exit_code, 0u) << first.err;
    EXPECT_EQ(app_runs(), 1u);
    EXPECT_EQ(installed(), (std::vector<std::string>{"vellum-build 1.0.0", "vellum-palette 1.0.0"}));
    EXPECT_TRUE(app_installed());
    const auto lines = test::split_lines(first.err);
    EXPECT_NE(std::find(lines.begin(), lines.end(), line("使用国际网络安装依赖 ...")), lines.end()) << first.err;
    EXPECT_EQ(lines.back(), line("依赖安装完成")) << first.err;

    const auto calls = uv_calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2]["args"].strings(), (std::vector<std::string>{"pip", "sync", "--python", venv_python(), "--require-hashes",
                                                                    test::utf8(app_dir() + L"\\pylock.toml")}));
    EXPECT_EQ(calls[3]["args"].strings(), (std::vector<std::string>{"pip", "install", "--python", venv_python(), "--no-deps",
                                                                    "--no-build-isolation", "--offline", test::utf8(app_dir())}));
    // The files came from where the lock says, and only those.
    std::vector<std::string> fetched;
    for (const auto& request : test::requests()) {
        const auto entry = test::parse_json(request);
        if (entry["path"].text.starts_with("/packages/")) fetched.push_back(entry["path"].text);
    }
    std::sort(fetched.begin(), fetched.end());
    EXPECT_EQ(fetched, (std::vector<std::string>{"/packages/" + kBackend.file, "/packages/" + kPalette.file}));

    // A warm start with a lock runs no uv and prints only the edition it would use.
    const auto warm = start();
    EXPECT_EQ(warm.exit_code, 0u);
    EXPECT_EQ(test::split_lines(warm.err), std::vector<std::string>{line("网络偏好: 国际（环境变量 KESTRUNE_NET）")});
    EXPECT_EQ(uv_calls().size(), 4u);

    // The lock is a source: a changed one installs again, exactly what it lists now.
    lock({{"vellum-palette", "2.0.0", "vellum_palette-2.0.0-py3-none-any.whl"}, kBackend});
    const auto changed = start();
    ASSERT_EQ(changed.exit_code, 0u) << changed.err;
    EXPECT_EQ(installed(), (std::vector<std::string>{"vellum-build 1.0.0", "vellum-palette 2.0.0"}));
    EXPECT_TRUE(app_installed());
    EXPECT_EQ(uv_calls().size(), 6u);
    EXPECT_EQ(app_runs(), 3u);
}

// What the lock refuses ends the step with a line that names the package, and the other
// edition is not tried: no network can mend it. Nothing is launched or recorded.
TEST_F(LockedInstall, ARefusalOfTheLockStopsWithoutTheOtherEdition) {
    struct Case {
        const char* name;
        std::string lock;
        std::string world;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"the index serves other bytes", lock_text({kPalette, kBackend}),
         R"("tampered": {"public_index": ["vellum_palette-1.0.0-py3-none-any.whl"]})",
         "安装依赖失败: vellum-palette==1.0.0 的文件与 pylock.toml 中的哈希不符"},
        {"an entry without a hash", lock_text({{"vellum-palette", "1.0.0", kPalette.file, ""}, kBackend}), "",
         "安装依赖失败: pylock.toml 没有 vellum-palette 所装文件的哈希"},
        {"a lock uv cannot read", "this is not a lock\n", "", "安装依赖失败: 无法读取锁文件 pylock.toml（uv 不认得它的内容）"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (n++ > 0) SetUp();
        test::set_world(c.world);
        test::write_file(app_ + L"\\pylock.toml", c.lock);
        const auto result = start();
        EXPECT_EQ(result.exit_code, 1u) << result.err;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("回退到"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("请检查网络"), std::string::npos) << result.err;
        const auto calls = uv_calls();
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const test::Json& call) { return call["args"].strings().at(1) == "sync"; }),
                  1);
        EXPECT_EQ(app_runs(), 0u);
        EXPECT_FALSE(test::path_exists(data_ + L"\\venv\\app.stamp"));
        EXPECT_EQ(installed(), std::vector<std::string>{});
    }
}

// A host that does not answer is the network's failure: the other edition is tried, as
// without a lock. A lock that does not list the app's build backend cannot build the app.
TEST_F(LockedInstall, NetworkFailuresFallBackAndTheBackendMustBeLocked) {
    lock({kPalette, kBackend});
    test::set_world(R"("dead": ["public_index"])");
    const auto down = start();
    EXPECT_EQ(down.exit_code, 1u) << down.err;
    const auto lines = test::split_lines(down.err);
    EXPECT_NE(std::find(lines.begin(), lines.end(), line("安装依赖失败（国际网络不可达），回退到国内网络重试 ...")), lines.end()) << down.err;
    EXPECT_NE(down.err.find("安装依赖失败（退出码 1），请检查网络后重试"), std::string::npos) << down.err;

    SetUp();
    lock({kPalette});
    const auto unbuilt = start();
    EXPECT_EQ(unbuilt.exit_code, 1u) << unbuilt.err;
    EXPECT_NE(unbuilt.err.find("安装 app 失败（uv 退出码 1）：它的构建后端（pyproject.toml 的 [build-system] requires）须列在 pylock.toml 中"),
              std::string::npos)
        << unbuilt.err;
    EXPECT_EQ(app_runs(), 0u);
    EXPECT_FALSE(test::path_exists(data_ + L"\\venv\\app.stamp"));
}

// An offline folder as the pack makes it for a lock: the uv archive, the interpreter build,
// and in wheels\ the lock's files with the lock's copy that points at them.
void stock_offline_folder(const std::wstring& offline) {
    const std::wstring tag = L"20251120";
    const std::wstring build = L"cpython-3.13.14+20251120-x86_64-pc-windows-msvc-install_only_stripped.tar.gz";
    test::make_dirs(offline + L"\\python\\" + tag);
    test::make_dirs(offline + L"\\wheels");
    test::copy_file(test::mirror_archive(L"uv.zip"), offline + L"\\uv-x86_64-pc-windows-msvc.zip");
    test::copy_file(test::mirror_world_dir() + L"\\files\\" + tag + L"\\" + build, offline + L"\\python\\" + tag + L"\\" + build);
    for (const auto& e : {kPalette, kBackend}) {
        test::copy_file(test::mirror_world_dir() + L"\\wheels\\" + test::wide(e.file), offline + L"\\wheels\\" + test::wide(e.file));
    }
    test::write_file(offline + L"\\wheels\\pylock.toml", lock_text({kPalette, kBackend}, true));
}

// The offline folder's copy of the lock serves a first start with every host down, when it
// was made from this lock; one made from another lock is passed over with a line.
TEST_F(LockedInstall, TheOfflineFolderServesItsOwnLock) {
    const std::wstring offline = dir_ + L"\\kestrune-offline";
    stock_offline_folder(offline);
    lock({kPalette, kBackend, kLinuxOnly});
    const std::string digest = test::file_sha256(app_ + L"\\pylock.toml");
    test::write_file(offline + L"\\wheels\\pylock.toml.sha256", digest + "  pylock.toml\n");

    test::set_world(kAllDead);
    const auto served = start(Env{});
    ASSERT_EQ(served.exit_code, 0u) << served.err;
    EXPECT_EQ(installed(), (std::vector<std::string>{"vellum-build 1.0.0", "vellum-palette 1.0.0"}));
    EXPECT_NE(served.err.find(line("使用离线目录 kestrune-offline 安装依赖 ...")), std::string::npos) << served.err;
    EXPECT_EQ(served.err.find("网络偏好"), std::string::npos) << served.err;
    EXPECT_EQ(test::requests(), std::vector<std::string>{});
    const auto calls = uv_calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2]["args"].strings(),
              (std::vector<std::string>{"pip", "sync", "--python", venv_python(), "--require-hashes", "--offline",
                                        test::utf8(dir_ + L"\\kestrune-offline\\wheels\\pylock.toml")}));

    // Another lock: the folder was not packed for it, the network serves.
    SetUp();
    stock_offline_folder(offline);
    test::write_file(offline + L"\\wheels\\pylock.toml.sha256", std::string(64, '0') + "  pylock.toml\n");
    lock({kPalette, kBackend});
    const auto stale = start();
    ASSERT_EQ(stale.exit_code, 0u) << stale.err;
    EXPECT_NE(stale.err.find(line("离线目录 kestrune-offline 的 wheels 不是按这份 pylock.toml 打包的，改用网络 ...")), std::string::npos)
        << stale.err;
    EXPECT_NE(stale.err.find(line("使用国际网络安装依赖 ...")), std::string::npos) << stale.err;
    EXPECT_EQ(installed(), (std::vector<std::string>{"vellum-build 1.0.0", "vellum-palette 1.0.0"}));
}

}  // namespace
}  // namespace vm
