// Several starts of the real launcher at once in a fresh folder, as when a user double-clicks
// again because nothing seemed to happen: one start prepares, the others wait for it, and
// every start launches the app. The uv release comes from the local mirror world; uv and the
// interpreter are the stand-ins.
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

}  // namespace
}  // namespace vm
