// Several starts of the real launcher at once in a fresh folder, as when a user double-clicks
// again because nothing seemed to happen: one start prepares, the others wait for it, and
// every start launches the app. The uv release comes from the local mirror world; uv and the
// interpreter are the stand-ins. And the lock file against other programs: one that reads it
// for a moment (an antivirus, a backup) delays the start a little, one that keeps it does
// not hold the start up, and nobody deletes it from under the start that holds it.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/json_lines.h"
#include "support/mirror_world.h"
#include "support/sysrun.h"

namespace vm {
namespace {

class StartsTogether : public ::testing::Test {
protected:
    void SetUp() override { test::set_world(); }

    // A fresh installation: the launcher and the app's sources, nothing prepared.
    std::wstring install(const std::wstring& name) {
        const std::wstring dir = test::fresh_dir(name);
        test::write_app_sources(dir);
        return dir;
    }

    // Starts `count` launchers of one fresh installation at once and checks the trial.
    void trial(int count, int number) {
        SCOPED_TRACE(std::to_string(count) + " at once, trial " + std::to_string(number));
        const std::wstring dir = install(L"together-" + std::to_wstring(count) + L"-" + std::to_wstring(number));
        const std::wstring exe = test::install_launcher(dir);
        const std::wstring uv_log = dir + L"\\uv.log", app_log = dir + L"\\app.log";
        std::vector<test::Started> starts;
        for (int i = 0; i < count; ++i) {
            starts.push_back(test::start({.program = exe, .env = {{L"FAKE_UV_LOG", uv_log}, {L"FAKE_PYTHON_LOG", app_log}}}));
        }
        for (auto& started : starts) {
            const auto result = started.finish();
            EXPECT_EQ(result.exit_code, 0u) << result.err;
            if (result.err.find("另一个启动正在准备运行环境，等待其完成 ...") != std::string::npos) ++waited_;
        }
        EXPECT_EQ(test::parse_json_lines(test::read_file(app_log).value_or("")).size(), static_cast<std::size_t>(count));
        // Each of uv's three jobs was done once, by whichever start prepared.
        std::map<std::string, int> jobs;
        for (const auto& call : test::parse_json_lines(test::read_file(uv_log).value_or(""))) ++jobs[call["args"].strings().at(0)];
        EXPECT_EQ(jobs, (std::map<std::string, int>{{"pip", 1}, {"python", 1}, {"venv", 1}}));
        for (const auto& left : test::half_made_files(dir + L"\\.kestrune\\vellumorph")) ADD_FAILURE() << "left behind: " << test::utf8(left);
    }

    int waited_ = 0;
};

TEST_F(StartsTogether, TwoAtOnceTenTimes) {
    for (int i = 0; i < 10; ++i) trial(2, i);
    // The starts did overlap: at least one of them waited for another.
    EXPECT_GT(waited_, 0);
}

TEST_F(StartsTogether, FourAtOnceTenTimes) {
    for (int i = 0; i < 10; ++i) trial(4, i);
    EXPECT_GT(waited_, 0);
}

class LockFile : public ::testing::Test {
protected:
    // A fresh installation with uv in place and what a start that died left behind, which
    // only a start that holds the lock sweeps away: the sign that it took the lock.
    void SetUp() override {
        dir_ = test::fresh_dir(L"lock-" + test::wide(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        test::write_app_sources(dir_);
        exe_ = test::install_launcher(dir_);
        data_ = dir_ + L"\\.kestrune\\vellumorph";
        test::make_dirs(data_ + L"\\uv");
        test::copy_file(test::bin_dir() + L"\\" VM_STAND_IN_UV_FILE, data_ + L"\\uv\\uv.exe");
        lock_ = data_ + L"\\prepare.lock";
        leftover_ = data_ + L"\\net.edition.99999996.tmp";
        test::write_file(leftover_, "half");
        app_log_ = dir_ + L"\\app.log";
    }

    test::RunSpec spec(std::vector<std::pair<std::wstring, std::wstring>> extra = {}) {
        test::RunSpec spec{.program = exe_, .env = {{L"KESTRUNE_NET", L"cn"}, {L"FAKE_PYTHON_LOG", app_log_}}};
        spec.env.insert(spec.env.end(), extra.begin(), extra.end());
        return spec;
    }

    // The lock file opened as a program that shares nothing with anyone.
    HANDLE hold_unshared() const {
        return CreateFileW(lock_.c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    std::size_t app_runs() const { return test::parse_json_lines(test::read_file(app_log_).value_or("")).size(); }

    std::wstring dir_, exe_, data_, lock_, leftover_, app_log_;
};

TEST_F(LockFile, AReaderForAMomentDelaysTheStartWhichThenTakesTheLock) {
    const HANDLE held = hold_unshared();
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ULONGLONG before = GetTickCount64();
    auto started = test::start(spec());
    Sleep(1000);
    CloseHandle(held);
    const ULONGLONG held_for = GetTickCount64() - before;
    const auto result = started.finish();
    EXPECT_EQ(result.exit_code, 0u) << result.err;
    EXPECT_EQ(app_runs(), 1u);
    // Released before the start could have asked for two seconds (a machine that stalls this
    // process for a second could make it later): the start waited and took the lock.
    if (held_for < 1950) {
        EXPECT_FALSE(test::path_exists(leftover_)) << "released after " << held_for << " ms\n" << result.err;
    }
}

TEST_F(LockFile, AHolderThatKeepsItDoesNotHoldUpTheStart) {
    const HANDLE held = hold_unshared();
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ULONGLONG before = GetTickCount64();
    const auto result = test::run(spec());
    const ULONGLONG took = GetTickCount64() - before;
    CloseHandle(held);
    EXPECT_EQ(result.exit_code, 0u) << result.err;
    // Asked again for about two seconds, then prepared without the lock: nothing swept.
    EXPECT_GE(took, 1900u);
    EXPECT_TRUE(test::path_exists(leftover_)) << result.err;
    EXPECT_EQ(app_runs(), 1u);
}

TEST_F(LockFile, CannotBeDeletedWhileAStartHoldsIt) {
    auto started = test::start(spec({{L"FAKE_UV_SLOW", L"1500"}}));
    bool swept = false;
    for (int i = 0; i < 3000 && !swept; ++i) {
        swept = !test::path_exists(leftover_);
        if (!swept) Sleep(10);
    }
    ASSERT_TRUE(swept) << "the start never took the lock";
    EXPECT_FALSE(DeleteFileW(lock_.c_str()));
    const DWORD code = GetLastError();
    EXPECT_EQ(code, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    const auto result = started.finish();
    EXPECT_EQ(result.exit_code, 0u) << result.err;
    EXPECT_TRUE(DeleteFileW(lock_.c_str()));
}

}  // namespace
}  // namespace vm
