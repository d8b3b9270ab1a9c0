// run_network_step with real child processes: the stand-in python plays uv and exits with
// the code chosen for the profile it was built for. The step's console lines are read back
// from this process's own standard error, pointed at a file for the test.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>

#include "mirrors/edition.h"
#include "mirrors/network_step.h"
#include "platform/os_error.h"
#include "support/json_lines.h"
#include "support/sysrun.h"

namespace vm {
namespace {

// Points this process's standard error at a file for its lifetime.
class CapturedStderr {
public:
    // Opens the file with an inheritable handle so that a child process started with handle
    // inheritance can write to the same file, then swaps it in as this process's standard error.
    explicit CapturedStderr(const std::wstring& path) {
        SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
        file_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        // The old handle is read before the swap so the destructor can put it back.
        saved_ = GetStdHandle(STD_ERROR_HANDLE);
        SetStdHandle(STD_ERROR_HANDLE, file_);
    }
    // Restores standard error before closing the file, so the process's standard error never
    // refers to a closed handle.
    ~CapturedStderr() {
        SetStdHandle(STD_ERROR_HANDLE, saved_);
        CloseHandle(file_);
    }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    HANDLE saved_ = nullptr;
};

// What one call of run_network_step left behind, gathered after standard error has been restored.
struct StepRun {
    Result<void> result;
    std::string err;                   // the step's console lines
    std::vector<std::string> indexes;  // UV_DEFAULT_INDEX of each run, in order
};

class NetworkStep : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::fresh_dir(test::wide(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }

    // Runs the step with `chosen` first; the child exits with the code given for the label of
    // the profile its command was built for.
    StepRun run(Edition chosen, std::string_view action, const std::map<std::string, std::uint32_t>& exit_by_label,
                const std::wstring& program = test::bin_dir() + L"\\python.exe") {
        // The profiles list the chosen edition first and the other edition as the fallback.
        const EditionProfiles profiles = profiles_for(chosen);
        const std::wstring log = dir_ + L"\\python.log";
        const std::wstring err = dir_ + L"\\stderr.txt";
        // Each run's records go to this same log in the test's folder, so it is cleared first;
        // otherwise the cases loop in BothFailWithTheSecondExitCodeSigned would read earlier runs'
        // indexes.
        test::remove_tree(log);
        // Every profile's label must be a key of exit_by_label, since at() throws otherwise; the
        // profile's package index goes to the child as UV_DEFAULT_INDEX so the log shows which
        // profile each run used.
        const CommandBuilder build = [&](const EditionProfile& profile) {
            Command command;
            command.program = program;
            command.arguments = {L"pip", L"install"};
            command.environment_changes = {
                {L"FAKE_PYTHON_LOG", log},
                {L"FAKE_PYTHON_EXIT", std::to_wstring(exit_by_label.at(profile.label))},
                {L"FAKE_PYTHON_REPORT_ENV", L"UV_DEFAULT_INDEX"},
                {L"UV_DEFAULT_INDEX", test::wide(profile.package_index)},
            };
            return command;
        };
        StepRun out{{}, {}, {}};
        {
            const CapturedStderr captured(err);
            out.result = run_network_step(action, build, profiles);
        }
        out.err = test::read_file(err).value_or("");
        for (const auto& record : test::parse_json_lines(test::read_file(log).value_or(""))) {
            out.indexes.push_back(record["env"]["UV_DEFAULT_INDEX"].text);
        }
        return out;
    }

    std::wstring dir_;
};

const std::string kCn = profile_of(Edition::Domestic).package_index;
const std::string kEn = profile_of(Edition::International).package_index;

TEST_F(NetworkStep, ChosenEditionWorks) {
    // The first profile exits 0, so there is one attempt and one console line, and the other
    // profile is never run.
    const auto run = this->run(Edition::Domestic, "安装依赖", {{"国内", 0}, {"国际", 1}});
    EXPECT_TRUE(run.result.has_value());
    EXPECT_EQ(run.err, "[Vellumorph] 使用国内网络安装依赖 ...\n");
    EXPECT_EQ(run.indexes, std::vector<std::string>{kCn});
}

TEST_F(NetworkStep, FallsBackOnceToTheOtherEdition) {
    // The first profile exits 1 and the second exits 0: one fallback line, then success.
    const auto run = this->run(Edition::Domestic, "下载安装 Python 3.13", {{"国内", 1}, {"国际", 0}});
    EXPECT_TRUE(run.result.has_value());
    EXPECT_EQ(run.err,
              "[Vellumorph] 使用国内网络下载安装 Python 3.13 ...\n"
              "[Vellumorph] 下载安装 Python 3.13失败（国内网络不可达），回退到国际网络重试 ...\n"
              "[Vellumorph] 使用国际网络下载安装 Python 3.13 ...\n");
    EXPECT_EQ(run.indexes, (std::vector<std::string>{kCn, kEn}));
}

// The first attempt exits 7, which the report never shows; only the second code appears, read as a
// signed 32-bit value: 0xC0000005 shows as -1073741819 and 0xFFFFFFFF as -1.
TEST_F(NetworkStep, BothFailWithTheSecondExitCodeSigned) {
    struct Case {
        Edition chosen;
        std::uint32_t second_code;
        std::string shown;
    };
    const Case cases[] = {
        {Edition::International, 2, "2"},
        {Edition::Domestic, 0xC0000005u, "-1073741819"},
        {Edition::Domestic, 0xFFFFFFFFu, "-1"},
    };
    for (const auto& c : cases) {
        const std::string first = profile_of(c.chosen).label, second = profile_of(other_edition(c.chosen)).label;
        const auto run = this->run(c.chosen, "安装依赖", {{first, 7}, {second, c.second_code}});
        ASSERT_FALSE(run.result.has_value());
        EXPECT_EQ(platform::describe(run.result.error()), "安装依赖失败（退出码 " + c.shown + "），请检查网络后重试");
        EXPECT_EQ(run.err, "[Vellumorph] 使用" + first + "网络安装依赖 ...\n[Vellumorph] 安装依赖失败（" + first +
                               "网络不可达），回退到" + second + "网络重试 ...\n[Vellumorph] 使用" + second + "网络安装依赖 ...\n");
        EXPECT_EQ(run.indexes.size(), 2u);
    }
}

TEST_F(NetworkStep, StartFailureIsNotRetried) {
    // The program path does not exist, so no child starts; the error carries the OS code, no
    // fallback is tried, and the log stays empty.
    const auto run = this->run(Edition::Domestic, "安装依赖", {{"国内", 0}, {"国际", 0}}, dir_ + L"\\missing\\uv.exe");
    ASSERT_FALSE(run.result.has_value());
    const auto code = run.result.error().os_code();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(platform::describe(run.result.error()), "启动 安装依赖 失败: " + test::os_text(*code));
    EXPECT_EQ(run.err, "[Vellumorph] 使用国内网络安装依赖 ...\n");
    EXPECT_TRUE(run.indexes.empty());
}

}  // namespace
}  // namespace vm
