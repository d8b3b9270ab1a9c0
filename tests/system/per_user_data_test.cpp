// Installs whose folder the user cannot write (a read-only share, write-protected media, a
// folder of Program Files) through the real exe: the data folder goes under the user's local
// application data, one per install, while the sources and the offline folder are read from
// beside the exe as ever; an install that can write beside itself keeps its folder there.
// Root ignores mode bits, so an install is made read-only another way: a read-only bind mount
// of its folder onto itself, else the immutable attribute. Where the host allows neither
// (a sandbox without those rights), the tests say so and skip.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "start/layout_rules.h"
#include "support/json_lines.h"
#include "support/mirror_world.h"
#include "support/sysrun.h"

namespace vm {
namespace {

using Env = std::vector<std::pair<std::wstring, std::wstring>>;

const std::string kPrefix = "[Vellumorph] ";

std::string line(const std::string& text) { return kPrefix + text; }

// A folder that refuses every write, root's as well, while this lives.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::wstring& folder) : folder_(folder), host_(test::wide(test::host_path(folder))) {
        if (!test::under_wine() || host_.empty()) {
            why_not_ = "these folders are made read-only through the host of Wine";
            return;
        }
        if (test::host_command("/bin/mount", {L"--bind", host_, host_})) {
            if (test::host_command("/bin/mount", {L"-o", L"remount,bind,ro", host_}) && refuses_writes()) {
                undo_ = {L"/bin/umount", L"-l"};
                return;
            }
            (void)test::host_command("/bin/umount", {L"-l", host_});
        }
        if (test::host_command("/bin/chattr", {L"+i", host_}) && refuses_writes()) {
            undo_ = {L"/bin/chattr", L"-i"};
            return;
        }
        (void)test::host_command("/bin/chattr", {L"-i", host_});
        why_not_ = "the host lets this test neither mount a folder read-only (mount --bind, remount,ro) nor make it immutable "
                   "(chattr +i)";
    }
    ~ReadOnlyFolder() {
        if (!undo_.empty()) (void)test::host_command(test::utf8(undo_[0]), {undo_[1], host_});
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool ok() const { return !undo_.empty(); }
    const std::string& why_not() const { return why_not_; }

    // Undoes what a test that died half-way left below `folder`: read-only mounts and the
    // immutable attribute.
    static void release_all_below(const std::wstring& folder) {
        const std::string host = test::host_path(folder);
        if (!test::under_wine() || host.empty()) return;
        std::vector<std::string> mounted;
        std::istringstream mounts(test::read_file(L"Z:\\proc\\mounts").value_or(""));
        for (std::string entry; std::getline(mounts, entry);) {
            std::istringstream fields(entry);
            std::string device, point;
            fields >> device >> point;
            if (point.starts_with(host + "/")) mounted.push_back(point);
        }
        // The innermost first, and a folder mounted twice as often as it was.
        std::sort(mounted.rbegin(), mounted.rend());
        for (const auto& point : mounted) (void)test::host_command("/bin/umount", {L"-l", test::wide(point)});
        if (test::path_exists(folder)) (void)test::host_command("/bin/chattr", {L"-R", L"-i", test::wide(host)});
    }

private:
    bool refuses_writes() const {
        const std::wstring probe = folder_ + L"\\.write-test";
        if (!CreateDirectoryW(probe.c_str(), nullptr)) return true;
        RemoveDirectoryW(probe.c_str());
        return false;
    }

    std::wstring folder_, host_;
    std::vector<std::wstring> undo_;
    std::string why_not_;
};

class PerUserData : public ::testing::Test {
protected:
    void SetUp() override {
        test::set_world();
        const std::wstring name = L"peruser-" + test::wide(::testing::UnitTest::GetInstance()->current_test_info()->name());
        for (const std::wstring drive : {L"T:", L"N:"}) ReadOnlyFolder::release_all_below(drive + L"\\" + name);
        root_ = test::fresh_dir(name);
        share_ = L"N:\\" + name;
        test::remove_tree(share_);
        local_ = root_ + L"\\Local";
        log_ = root_ + L"\\uv.log";
        app_log_ = root_ + L"\\app.log";
    }
    void TearDown() override { test::remove_tree(share_); }

    // An install in `dir`: the launcher, the app's sources, and an offline folder with the uv
    // release and the interpreter build, and the wheels when `wheels`.
    static std::wstring lay_out(const std::wstring& dir, bool wheels) {
        test::make_dirs(dir);
        test::write_app_sources(dir);
        test::write_offline_folder(dir, wheels);
        return test::install_launcher(dir);
    }

    // A start with LOCALAPPDATA at the test's own folder, unless `extra` names another or
    // `unset` removes it.
    test::RunResult start(const std::wstring& exe, Env extra = {}, std::vector<std::wstring> unset = {}) {
        Env env = {{L"FAKE_UV_LOG", log_}, {L"FAKE_PYTHON_LOG", app_log_}, {L"FAKE_PYTHON_PARENT_MODULES", L"1"}};
        const auto named = [&](const wchar_t* name) {
            return std::any_of(extra.begin(), extra.end(), [&](const auto& e) { return e.first == name; }) ||
                   std::find(unset.begin(), unset.end(), name) != unset.end();
        };
        if (!named(L"LOCALAPPDATA")) env.push_back({L"LOCALAPPDATA", local_});
        env.insert(env.end(), extra.begin(), extra.end());
        return test::run({.program = exe, .args = {L"run"}, .env = std::move(env), .env_unset = std::move(unset)});
    }

    static std::vector<test::Json> take(const std::wstring& log) {
        auto records = test::parse_json_lines(test::read_file(log).value_or(""));
        test::remove_tree(log);
        return records;
    }
    std::vector<test::Json> uv_calls() const { return take(log_); }
    std::vector<test::Json> app_runs() const { return take(app_log_); }

    // The per-user data folders under `local`, by name.
    static std::vector<std::wstring> per_user_folders(const std::wstring& local) { return test::folder_names(local + L"\\kestrune\\vellumorph"); }

    // AppDir as the launcher holds it.
    static std::string app_dir(const std::wstring& install) {
        auto canonical = platform::final_path(install + L"\\apps\\vellumorph");
        return test::utf8(canonical ? *canonical : install + L"\\apps\\vellumorph");
    }

    std::wstring root_, share_, local_, log_, app_log_;
};

bool is_install_id(const std::wstring& name) {
    return name.size() == 8 && std::all_of(name.begin(), name.end(), [](wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); });
}

// A lab's read-only share: the first start makes this install's folder under the user's local
// application data and says so once; uv, the interpreter, the environment, its stamp, the
// edition and the lock all live there, while the sources and the offline folder are read
// beside the exe and uv's cache follows the data folder's drive, not the share's. The warm
// start prints nothing and loads no shell DLL.
TEST_F(PerUserData, AReadOnlyShareGetsAFolderOfItsOwnUnderTheUsersLocalData) {
    const std::wstring install = share_ + L"\\Vellumorph";
    const std::wstring exe = lay_out(install, false);
    const ReadOnlyFolder read_only(install);
    if (!read_only.ok()) GTEST_SKIP() << read_only.why_not();

    const auto first = start(exe);
    ASSERT_EQ(first.exit_code, 0u) << first.err;
    const auto folders = per_user_folders(local_);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(is_install_id(folders[0])) << test::utf8(folders[0]);
    const std::wstring data = local_ + L"\\kestrune\\vellumorph\\" + folders[0];
    const std::string shown = test::utf8(data);
    const std::vector<std::string> expected = {
        line("exe 所在的文件夹不可写入，数据目录改用 " + shown),
        line("使用离线目录 kestrune-offline 安装 uv 0.11.28 ..."),
        line("uv 就绪: " + shown + "\\uv\\uv.exe"),
        line("正在安装 Python 3.13（首次约 1~3 分钟，取决于网络）..."),
        line("使用离线目录 kestrune-offline 安装 Python 3.13 ..."),
        line("Python 环境就绪: " + shown + "\\venv"),
        line("正在安装依赖（首次运行或 app 源码变化）..."),
        line("网络偏好: 国内（自动探测（两网均可达，默认国内））"),
        line("使用国内网络安装依赖 ..."),
        line("依赖安装完成"),
    };
    EXPECT_EQ(test::split_lines(first.err), expected) << first.err;

    const auto calls = uv_calls();
    ASSERT_EQ(calls.size(), 3u);
    std::string mirror = "file:///" + test::utf8(install) + "/kestrune-offline/python";
    std::replace(mirror.begin(), mirror.end(), '\\', '/');
    EXPECT_EQ(calls[0]["env"]["UV_PYTHON_INSTALL_MIRROR"].text, mirror);
    EXPECT_EQ(calls[1]["args"].strings().back(), shown + "\\venv");
    EXPECT_EQ(calls[2]["args"].strings(),
              (std::vector<std::string>{"pip", "install", "--python", shown + "\\venv\\Scripts\\python.exe", app_dir(install)}));
    for (const auto& call : calls) {
        EXPECT_EQ(call["env"]["UV_PYTHON_INSTALL_DIR"].text, shown + "\\python");
        EXPECT_EQ(call["env"]["UV_CACHE_DIR"].text, "T:\\UV_CACHE");
    }
    EXPECT_TRUE(test::path_exists(data + L"\\uv\\uv.exe"));
    EXPECT_TRUE(test::read_file(data + L"\\venv\\app.stamp").value_or("").starts_with(app_dir(install) + "\n"));
    EXPECT_EQ(test::read_file(data + L"\\net.edition"), std::optional<std::string>("cn\n"));
    EXPECT_TRUE(test::path_exists(data + L"\\prepare.lock"));
    EXPECT_FALSE(test::path_exists(install + L"\\.kestrune"));
    auto runs = app_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["exe"].text, shown + "\\venv\\Scripts\\python.exe");

    const auto warm = start(exe);
    EXPECT_EQ(warm.exit_code, 0u);
    EXPECT_EQ(warm.err, "");
    EXPECT_TRUE(uv_calls().empty());
    runs = app_runs();
    ASSERT_EQ(runs.size(), 1u);
    const auto modules = runs[0]["parent_modules"].strings();
    for (const char* dll : {"shell32.dll", "winhttp.dll", "bcrypt.dll", "ws2_32.dll", "advapi32.dll"}) {
        EXPECT_EQ(std::find(modules.begin(), modules.end(), dll), modules.end()) << dll << " loaded on the warm start";
    }
    EXPECT_EQ(per_user_folders(local_).size(), 1u);
}

// Two read-only installs of the same app never share an environment; an install that can
// write beside itself keeps its data there, with the messages it always printed, and adds
// nothing under the local application data.
TEST_F(PerUserData, EachReadOnlyInstallHasItsOwnFolderAndAWritableOneKeepsItsOwn) {
    const std::wstring a = root_ + L"\\ro-a", b = root_ + L"\\ro-b", portable = root_ + L"\\portable";
    const std::wstring exe_a = lay_out(a, true), exe_b = lay_out(b, true), exe_portable = lay_out(portable, true);
    const ReadOnlyFolder read_only_a(a);
    if (!read_only_a.ok()) GTEST_SKIP() << read_only_a.why_not();
    const ReadOnlyFolder read_only_b(b);
    ASSERT_TRUE(read_only_b.ok()) << read_only_b.why_not();

    std::vector<std::wstring> seen;
    for (const auto& [install, exe] : {std::pair{a, exe_a}, std::pair{b, exe_b}}) {
        SCOPED_TRACE(test::utf8(install));
        const auto result = start(exe);
        ASSERT_EQ(result.exit_code, 0u) << result.err;
        auto folders = per_user_folders(local_);
        for (const auto& old : seen) folders.erase(std::remove(folders.begin(), folders.end(), old), folders.end());
        ASSERT_EQ(folders.size(), 1u) << "no new folder of its own";
        const std::wstring data = local_ + L"\\kestrune\\vellumorph\\" + folders[0];
        EXPECT_EQ(test::split_lines(result.err).front(), line("exe 所在的文件夹不可写入，数据目录改用 " + test::utf8(data)));
        EXPECT_TRUE(test::read_file(data + L"\\venv\\app.stamp").value_or("").starts_with(app_dir(install) + "\n"));
        // Sources on a local drive keep their index, in the folder the data went to.
        EXPECT_TRUE(test::path_exists(data + L"\\venv\\app.index"));
        seen.push_back(folders[0]);
        EXPECT_EQ(app_runs().size(), 1u);
    }

    const auto result = start(exe_portable);
    ASSERT_EQ(result.exit_code, 0u) << result.err;
    const std::string data = test::utf8(portable + L"\\.kestrune\\vellumorph");
    const std::vector<std::string> expected = {
        line("使用离线目录 kestrune-offline 安装 uv 0.11.28 ..."),  line("uv 就绪: " + data + "\\uv\\uv.exe"),
        line("正在安装 Python 3.13（首次约 1~3 分钟，取决于网络）..."), line("使用离线目录 kestrune-offline 安装 Python 3.13 ..."),
        line("Python 环境就绪: " + data + "\\venv"),                line("正在安装依赖（首次运行或 app 源码变化）..."),
        line("使用离线目录 kestrune-offline 安装依赖 ..."),         line("依赖安装完成"),
    };
    EXPECT_EQ(test::split_lines(result.err), expected) << result.err;
    EXPECT_TRUE(test::path_exists(portable + L"\\.kestrune\\vellumorph\\venv\\app.stamp"));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(per_user_folders(local_), seen);
}

// The report's last hint names the data folder in use, so that deleting it resets this
// install; when neither place can hold one, the report names both and why each failed.
TEST_F(PerUserData, ReportsNameTheDataFolderInUseOrBothPlaces) {
    const std::wstring install = root_ + L"\\ro";
    const std::wstring exe = lay_out(install, true);
    const std::wstring unwritable_local = root_ + L"\\ro-local";
    test::make_dirs(unwritable_local);
    const ReadOnlyFolder read_only(install);
    if (!read_only.ok()) GTEST_SKIP() << read_only.why_not();
    const ReadOnlyFolder read_only_local(unwritable_local);
    ASSERT_TRUE(read_only_local.ok()) << read_only_local.why_not();
    const std::string hints = line("排查提示：检查网络后重试；或设置 KESTRUNE_NET=cn / =en 强制指定网络；") + "\n";

    const auto neither = start(exe, {{L"LOCALAPPDATA", unwritable_local}});
    EXPECT_EQ(neither.exit_code, 1u);
    const std::string beside = test::utf8(install + L"\\.kestrune\\vellumorph");
    const std::string per_user = test::utf8(data_dir_per_user(unwritable_local, platform::final_path(install).value()));
    EXPECT_EQ(neither.err, "\n" + line("启动失败: 无法创建数据目录 " + beside + ": " + test::os_text(ERROR_ACCESS_DENIED) +
                                       "；也无法改用本用户的数据目录: 无法创建数据目录 " + per_user + ": " +
                                       test::os_text(ERROR_ACCESS_DENIED)) +
                               "\n" + hints + line("或将程序放到可写入的文件夹后重试。") + "\n");

    // A per-user folder in use is the one to delete.
    const auto failed = start(exe, {{L"KESTRUNE_NET", L"cn"}, {L"FAKE_UV_EXIT", L"*=1"}});
    EXPECT_EQ(failed.exit_code, 1u);
    const auto folders = per_user_folders(local_);
    ASSERT_EQ(folders.size(), 1u);
    const std::string data = test::utf8(local_ + L"\\kestrune\\vellumorph\\" + folders[0]);
    EXPECT_TRUE(failed.err.ends_with(hints + line("或删除 " + data + " 目录后重试。") + "\n")) << failed.err;
    EXPECT_EQ(app_runs().size(), 0u);
}

// The windowless app's log moves with the data folder: a run that fails names the log in the
// per-user folder, where its output is, and nothing is written beside the exe.
TEST_F(PerUserData, TheWindowlessAppsLogIsKeptInThePerUserFolder) {
    const std::wstring install = root_ + L"\\ro";
    const std::wstring exe = lay_out(install, true);
    const ReadOnlyFolder read_only(install);
    if (!read_only.ok()) GTEST_SKIP() << read_only.why_not();
    const auto first = start(exe);
    ASSERT_EQ(first.exit_code, 0u) << first.err;
    const auto folders = per_user_folders(local_);
    ASSERT_EQ(folders.size(), 1u);
    const std::wstring logs = local_ + L"\\kestrune\\vellumorph\\" + folders[0] + L"\\logs";

    const auto gui = test::run({.program = exe,
                                .env = {{L"LOCALAPPDATA", local_},
                                        {L"FAKE_PYTHON_LOG", app_log_},
                                        {L"FAKE_PYTHON_WRITE", L"err:boom"},
                                        {L"FAKE_PYTHON_EXIT", L"3"}}});
    EXPECT_EQ(gui.exit_code, 3u);
    EXPECT_TRUE(gui.err.ends_with(line("完整日志: " + test::utf8(logs) + "\\app.log") + "\n")) << gui.err;
    const auto log = test::read_file(logs + L"\\app.log").value_or("");
    EXPECT_NE(log.find("boom\n"), std::string::npos) << log;
    EXPECT_FALSE(test::path_exists(install + L"\\.kestrune"));
}

// Without LOCALAPPDATA the system's own local application-data folder serves, asked through
// the shell's DLL, which only such a start loads.
TEST_F(PerUserData, WithoutLocalAppDataTheSystemsFolderServes) {
    const std::wstring install = root_ + L"\\ro";
    const std::wstring exe = lay_out(install, true);
    const ReadOnlyFolder read_only(install);
    if (!read_only.ok()) GTEST_SKIP() << read_only.why_not();
    // Under Wine the known folder is the one that the variable of this test names.
    wchar_t known[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableW(L"LOCALAPPDATA", known, MAX_PATH), 0u);
    const std::wstring system_local = known;
    const std::wstring family = system_local + L"\\kestrune";
    const std::wstring drive_cache = system_local.substr(0, 2) + L"\\UV_CACHE";
    const bool family_there = test::path_exists(family), drive_cache_there = test::path_exists(drive_cache);
    const std::wstring data = data_dir_per_user(system_local, platform::final_path(install).value());
    test::remove_tree(data);

    const auto result = start(exe, {}, {L"LOCALAPPDATA"});
    EXPECT_EQ(result.exit_code, 0u) << result.err;
    EXPECT_EQ(test::split_lines(result.err).front(), line("exe 所在的文件夹不可写入，数据目录改用 " + test::utf8(data))) << result.err;
    EXPECT_TRUE(test::path_exists(data + L"\\venv\\app.stamp"));
    const auto runs = app_runs();
    ASSERT_EQ(runs.size(), 1u);
    const auto modules = runs[0]["parent_modules"].strings();
    EXPECT_NE(std::find(modules.begin(), modules.end(), "shell32.dll"), modules.end());
    // What this test made in the prefix's own drive goes again.
    test::remove_tree(family_there ? data : family);
    if (!drive_cache_there) test::remove_tree(drive_cache);
}

// A data folder beside the exe that an administrator's start made, in a folder that only
// lets users read: this user cannot add to it, so a folder of the user's own is made. The
// system is asked, and nothing is written to find out.
TEST_F(PerUserData, ADataFolderBesideTheExeThatThisUserCannotAddToIsPassedOver) {
    if (test::under_wine()) GTEST_SKIP() << "Wine opens any folder for adding files, whatever its access list or medium";
    const std::wstring install = root_ + L"\\admin";
    const std::wstring exe = lay_out(install, true);
    const std::wstring beside = install + L"\\.kestrune\\vellumorph";
    test::make_dirs(beside);
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    std::vector<BYTE> user(256);
    DWORD needed = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &needed));
    CloseHandle(token);
    wchar_t* sid = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid));
    // This user may not add files or folders (0x6); everything else stays allowed.
    const std::wstring sddl = L"D:P(D;;0x6;;;" + std::wstring(sid) + L")(A;OICI;FA;;;WD)";
    LocalFree(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
    ASSERT_TRUE(SetFileSecurityW(beside.c_str(), DACL_SECURITY_INFORMATION, descriptor));
    LocalFree(descriptor);

    const auto result = start(exe);
    EXPECT_EQ(result.exit_code, 0u) << result.err;
    const auto folders = per_user_folders(local_);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(test::split_lines(result.err).front(),
              line("exe 所在的文件夹不可写入，数据目录改用 " + test::utf8(local_ + L"\\kestrune\\vellumorph\\" + folders[0])));
    EXPECT_EQ(test::folder_names(beside), std::vector<std::wstring>{});
    PSECURITY_DESCRIPTOR open_again = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1, &open_again, nullptr));
    SetFileSecurityW(beside.c_str(), DACL_SECURITY_INFORMATION, open_again);
    LocalFree(open_again);
}

}  // namespace
}  // namespace vm
