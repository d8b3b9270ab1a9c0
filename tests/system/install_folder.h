// An installation in a test folder, driven through whole starts against the mirror world: a
// launcher under the name it ships with, the app's sources beside it, and what the stand-in
// uv and python logged.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/json_lines.h"
#include "support/mirror_world.h"
#include "support/sysrun.h"
#include "system/start_output.h"

namespace vm::test {

using Env = std::vector<std::pair<std::wstring, std::wstring>>;

class InstallFolder : public ::testing::Test {
protected:
    // A fresh folder for this test: `exe_name` copied from the build's `launcher`, and the data
    // folder the launcher makes for `app_folder`.
    void install(const std::wstring& exe_name, const std::wstring& launcher, const std::wstring& app_folder) {
        set_world();
        dir_ = fresh_dir(L"settings-" + wide(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        exe_ = install_launcher(dir_, exe_name, launcher);
        data_ = dir_ + L"\\.kestrune\\" + app_folder;
        uv_log_ = dir_ + L"\\uv.log";
        app_log_ = dir_ + L"\\app.log";
    }

    // Another build of the launcher in place of the installed one, as an update brings it.
    void replace_launcher(const std::wstring& launcher) { copy_file(bin_dir() + L"\\" + launcher, exe_); }

    RunResult start(Env extra = {{L"KESTRUNE_NET", L"cn"}}, std::vector<std::wstring> args = {}) {
        Env env = {{L"FAKE_UV_LOG", uv_log_}, {L"FAKE_PYTHON_LOG", app_log_}};
        env.insert(env.end(), extra.begin(), extra.end());
        return run({.program = exe_, .args = std::move(args), .env = std::move(env)});
    }

    // What the stand-ins logged since the last time.
    std::vector<Json> take(const std::wstring& log) {
        auto records = parse_json_lines(read_file(log).value_or(""));
        remove_tree(log);
        return records;
    }
    std::vector<Json> uv_calls() { return take(uv_log_); }
    std::vector<Json> app_runs() { return take(app_log_); }

    // The lines of standard error without the download's progress lines (their figures vary).
    static std::vector<std::string> lines(const std::string& err) { return lines_without_progress(err); }

    std::string file(const std::wstring& path) const { return read_file(path).value_or("<none>"); }
    std::wstring uv_exe() const { return data_ + L"\\uv\\uv.exe"; }

    std::wstring dir_, exe_, data_, uv_log_, app_log_;
};

}  // namespace vm::test
