// run_command through the real CreateProcessW, and the real C runtime of a child that
// reports what it received.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/os_error.h"
#include "start/command.h"
#include "support/json_lines.h"
#include "support/quoting_cases.h"
#include "support/sysrun.h"

namespace vm {
namespace {

struct ChildRun {
    std::uint32_t exit_code;
    test::Json record;
};

class CommandRunner : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::fresh_dir(test::wide(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        log_ = dir_ + L"\\python.log";
    }

    // Runs the stand-in python with the log variables set and returns its one record.
    ChildRun run_python(Command command) {
        if (command.program.empty()) command.program = test::bin_dir() + L"\\python.exe";
        command.environment_changes.insert(command.environment_changes.begin(), {L"FAKE_PYTHON_LOG", log_});
        auto code = run_command(command, "启动 测试 失败");
        EXPECT_TRUE(code.has_value()) << (code ? "" : platform::describe(code.error()));
        const auto records = test::parse_json_lines(test::read_file(log_).value_or(""));
        EXPECT_EQ(records.size(), 1u);
        test::remove_tree(log_);
        return {code.value_or(0xDEAD), records.empty() ? test::Json{} : records.front()};
    }

    std::wstring dir_, log_;
};

TEST_F(CommandRunner, HardArgumentsArriveThroughTheChildsRuntime) {
    for (const auto& args : test::quoting_cases()) {
        Command command;
        command.arguments = args;
        const auto run = run_python(command);
        std::vector<std::string> expected;
        for (const auto& a : args) expected.push_back(test::utf8(a));
        EXPECT_EQ(run.record["args"].strings(), expected);
    }
}

TEST_F(CommandRunner, ProgramPathWithSpacesAndNonAscii) {
    const std::wstring folder = dir_ + L"\\Program Files\\\u6570\u636e \u76ee\u5f55";
    test::make_dirs(folder);
    test::copy_file(test::bin_dir() + L"\\python.exe", folder + L"\\python.exe");
    Command command;
    command.program = folder + L"\\python.exe";
    command.arguments = {L"-m", L"vellumorph_app"};
    const auto run = run_python(command);
    EXPECT_EQ(run.record["args"].strings(), (std::vector<std::string>{"-m", "vellumorph_app"}));
    EXPECT_EQ(test::wide(run.record["exe"].text), command.program);
}

TEST_F(CommandRunner, ExitCodesKeepAll32Bits) {
    for (const std::wstring code : {L"0", L"3", L"0xC0000005", L"0xFFFFFFFF", L"2147483648"}) {
        Command command;
        command.environment_changes = {{L"FAKE_PYTHON_EXIT", code}};
        EXPECT_EQ(run_python(command).exit_code, static_cast<std::uint32_t>(std::wcstoul(code.c_str(), nullptr, 0)));
    }
}

TEST_F(CommandRunner, EnvironmentChangesApplyInOrderOverTheLaunchersOwn) {
    SetEnvironmentVariableW(L"VM_TEST_INHERITED", L"from launcher");
    SetEnvironmentVariableW(L"Vm_Test_Replaced", L"old");
    Command command;
    command.environment_changes = {
        {L"FAKE_PYTHON_REPORT_ENV", L"VM_TEST_INHERITED;VM_TEST_REPLACED;VM_TEST_NEW;UV_CACHE_DIR"},
        {L"VM_TEST_REPLACED", L"new"},
        {L"VM_TEST_NEW", L"first"},
        {L"vm_test_new", L"second"},
        {L"UV_CACHE_DIR", L"D:\\UV_CACHE \u6570\u636e"},
    };
    const auto env = run_python(command).record["env"];
    EXPECT_EQ(env["VM_TEST_INHERITED"].text, "from launcher");
    EXPECT_EQ(env["VM_TEST_REPLACED"].text, "new");
    EXPECT_EQ(env["VM_TEST_NEW"].text, "second");
    EXPECT_EQ(env["UV_CACHE_DIR"].text, "D:\\UV_CACHE 数据");
    SetEnvironmentVariableW(L"VM_TEST_INHERITED", nullptr);
    SetEnvironmentVariableW(L"Vm_Test_Replaced", nullptr);
}

TEST_F(CommandRunner, WithoutChangesTheChildInheritsTheEnvironment) {
    SetEnvironmentVariableW(L"FAKE_PYTHON_LOG", log_.c_str());
    SetEnvironmentVariableW(L"FAKE_PYTHON_REPORT_ENV", L"VM_TEST_PLAIN");
    SetEnvironmentVariableW(L"VM_TEST_PLAIN", L"\u4f60\u597d");
    Command command;
    command.program = test::bin_dir() + L"\\python.exe";
    auto code = run_command(command, "ctx");
    ASSERT_TRUE(code.has_value());
    const auto records = test::parse_json_lines(test::read_file(log_).value_or(""));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["env"]["VM_TEST_PLAIN"].text, "你好");
    for (const wchar_t* name : {L"FAKE_PYTHON_LOG", L"FAKE_PYTHON_REPORT_ENV", L"VM_TEST_PLAIN"}) SetEnvironmentVariableW(name, nullptr);
}

TEST_F(CommandRunner, StreamsInheritOrGoToTheNullDevice) {
    // The test's own standard handles are whatever ctest gave it; the null device shows as a
    // character device in the child.
    Command null_streams;
    null_streams.std_in = null_streams.std_out = null_streams.std_err = Stream::null_device;
    null_streams.creation_flags = kCreateNoWindow;
    const auto quiet = run_python(null_streams).record;
    EXPECT_EQ(quiet["stdin"].text, "char");
    EXPECT_EQ(quiet["stdout"].text, "char");
    EXPECT_EQ(quiet["stderr"].text, "char");
}

TEST_F(CommandRunner, StartFailureIsTheContextOverTheOsError) {
    Command command;
    command.program = dir_ + L"\\missing\\uv.exe";
    auto code = run_command(command, "启动 安装依赖 失败");
    ASSERT_FALSE(code.has_value());
    const std::uint32_t os = code.error().os_code().value();
    EXPECT_TRUE(os == ERROR_PATH_NOT_FOUND || os == ERROR_FILE_NOT_FOUND) << os;
    EXPECT_EQ(platform::describe(code.error()), "启动 安装依赖 失败: " + test::os_text(os));
}

TEST_F(CommandRunner, NotAnExecutableFailsToStart) {
    test::write_file(dir_ + L"\\fake.exe", "this is text, not a program");
    Command command;
    command.program = dir_ + L"\\fake.exe";
    auto code = run_command(command, "启动 uv venv 失败");
    ASSERT_FALSE(code.has_value());
    EXPECT_TRUE(platform::describe(code.error()).starts_with("启动 uv venv 失败: "));
}

// Every child is made inside its job or put there before it runs. An app that the system will
// not let into its job runs all the same, and one line says that it will not end with a
// killed launcher; a tool runs without a word. Here the jobs were used before this process
// joined a job of its own: they can no longer be nested under it, neither when a child is made
// in them nor after. (This process stays in that job: each test runs in a process of its own.)
TEST_F(CommandRunner, AChildTheSystemKeepsOutOfItsJobRunsAndAnAppSaysSo) {
    BOOL in_a_job = TRUE;
    ASSERT_TRUE(IsProcessInJob(GetCurrentProcess(), nullptr, &in_a_job));
    if (in_a_job) GTEST_SKIP() << "the test runs in a job already";
    const std::wstring said = dir_ + L"\\stderr.txt";
    HANDLE file = CreateFileW(said.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE own = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, file);
    Command app, tool;
    app.role = ChildRole::console_app;
    tool.role = ChildRole::tool;
    EXPECT_EQ(run_python(app).exit_code, 0u);
    EXPECT_EQ(run_python(tool).exit_code, 0u);
    const std::size_t in_their_jobs = test::read_file(said).value_or("?").size();
    HANDLE other = CreateJobObjectW(nullptr, nullptr);
    ASSERT_TRUE(AssignProcessToJobObject(other, GetCurrentProcess()));
    EXPECT_EQ(run_python(tool).exit_code, 0u);
    EXPECT_EQ(run_python(app).exit_code, 0u);
    SetStdHandle(STD_ERROR_HANDLE, own);
    CloseHandle(file);
    CloseHandle(other);

    EXPECT_EQ(in_their_jobs, 0u) << "a line while every child was in its job";
    const auto lines = test::split_lines(test::read_file(said).value_or(""));
    ASSERT_EQ(lines.size(), 1u) << test::read_file(said).value_or("");
    EXPECT_EQ(lines[0], "[Vellumorph] 提示：应用未能放入启动器的作业（" + test::os_text(ERROR_ACCESS_DENIED) + "），启动器被结束时应用不会随之结束");
}

}  // namespace
}  // namespace vm
