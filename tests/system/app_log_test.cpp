// The windowless app's output through whole starts of the real launcher under Wine: the
// log in DataDir with its header and both streams, the rotation and the bound of its size,
// and what a run that fails shows: its last lines of standard error on the console of a
// prompt, or in a message box after a double-click, read back through the box's own window
// and closed as a user closes it. The app is the stand-in interpreter, told what to write
// and how to end; uv is the stand-in, and only the first start of each case, which installs
// everything, needs the launcher's loopback ports.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/json_lines.h"
#include "support/loopback.h"
#include "support/sysrun.h"
#include "test_ports.h"

namespace vm {
namespace {

using Env = std::vector<std::pair<std::wstring, std::wstring>>;

constexpr auto kPorts = test::kAppLogPorts;
constexpr const char* kInterpreter = "cpython-3.13.14-windows-x86_64-none";
constexpr std::uint64_t kLogFileBytes = 4u << 20;

// Waits up to `seconds` for `done` to hold.
template <class Done>
bool eventually(Done done, int seconds = 60) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (done()) return true;
        Sleep(50);
    }
    return done();
}

// "[Vellumorph] <local time> <rest>", the form of the launcher's lines in the log.
bool is_stamped(const std::string& line, const std::string& rest) {
    static const std::regex stamp(R"(\[Vellumorph\] \d{4}-\d\d-\d\d \d\d:\d\d:\d\d )");
    return line.size() > 33 && std::regex_match(line.substr(0, 33), stamp) && line.substr(33) == rest;
}

std::string in_system_code_page(const std::string& utf8) {
    const std::wstring wide = test::wide(utf8);
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// --- message boxes, seen as a user sees them ------------------------------------------------

std::string window_text(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return {};
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000, &got);
    text.resize(got);
    return test::utf8(text);
}

std::wstring class_of(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

struct Box {
    HWND window = nullptr;
    std::string title;
    std::string text;  // the texts of its static controls, one per line
};

// The message box that process `id` shows, if any: a dialog window of that process.
std::optional<Box> box_of(DWORD id) {
    struct Search {
        DWORD id;
        HWND found = nullptr;
    } search{id};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            // A dialog is shown once it is whole (its texts set): until then it is not the box yet.
            if (owner != s.id || class_of(window) != L"#32770" || !IsWindowVisible(window)) return TRUE;
            s.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) return std::nullopt;
    Box box{.window = search.found, .title = window_text(search.found)};
    EnumChildWindows(
        search.found,
        [](HWND child, LPARAM param) -> BOOL {
            if (class_of(child) != L"Static") return TRUE;
            auto& text = *reinterpret_cast<std::string*>(param);
            const std::string part = window_text(child);
            if (!part.empty()) text += part + "\n";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&box.text));
    if (box.text.empty()) return std::nullopt;
    return box;
}

// Waits for process `id` to show a box, as long as it runs.
std::optional<Box> wait_for_box(const test::Started& started) {
    std::optional<Box> box;
    eventually([&] {
        box = box_of(started.id());
        return box.has_value() || WaitForSingleObject(started.process(), 0) == WAIT_OBJECT_0;
    });
    return box;
}

// Its OK button, pressed.
void press_ok(const Box& box) { PostMessageW(box.window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

// --- the installation -------------------------------------------------------------------------

class AppLogStarts : public ::testing::Test {
protected:
    void SetUp() override {
        const std::wstring name = test::wide(::testing::UnitTest::GetInstance()->current_test_info()->name());
        dir_ = test::fresh_dir(L"app-log-" + name);
        test::write_app_sources(dir_);
        exe_ = test::install_launcher(dir_, L"vellumorph.exe", L"vellumorph-app-log.exe");
        data_ = dir_ + L"\\.kestrune\\vellumorph";
        logs_ = data_ + L"\\logs";
        python_log_ = dir_ + L"\\python.log";
        test::make_dirs(data_ + L"\\uv");
        test::copy_file(test::bin_dir() + L"\\uv.exe", data_ + L"\\uv\\uv.exe");
        // Everything installed by a first start in console mode, which keeps no log.
        const test::Listener mirror(kPorts.proxy_a);
        const test::Listener index(kPorts.domestic_index);
        ASSERT_TRUE(mirror.ok() && index.ok()) << "cannot listen on the launcher's ports";
        const auto first = test::run(spec({}, {L"run"}));
        ASSERT_EQ(first.exit_code, 0u) << first.err;
        app_runs();
        ASSERT_FALSE(test::path_exists(logs_));
    }

    test::RunSpec spec(Env extra = {}, std::vector<std::wstring> args = {}) const {
        Env env = {{L"KESTRUNE_NET", L"cn"}, {L"FAKE_PYTHON_LOG", python_log_}, {L"FAKE_UV_LOG", dir_ + L"\\uv.log"}};
        env.insert(env.end(), extra.begin(), extra.end());
        return {.program = exe_, .args = std::move(args), .env = std::move(env)};
    }

    // As a double-click starts it: a console window of its own, which it lets go.
    test::RunSpec double_click(Env extra = {}) const {
        auto s = spec(std::move(extra));
        s.new_console = true;
        s.console_streams = true;
        return s;
    }

    // From a command prompt: a shell-like parent shares its console. Its result file says
    // how the launcher ended, and `.screen` beside it what the console shows.
    test::RunSpec from_prompt(const std::wstring& result_file, Env extra = {}) const {
        auto s = spec(std::move(extra), {result_file, L"60", L"0", exe_});
        s.program = test::bin_dir() + L"\\console_host.exe";
        s.new_console = true;
        s.console_streams = true;
        return s;
    }

    // A run that fails after a while, and a second that starts and ends meanwhile; what the
    // first launcher wrote to standard error.
    std::string two_runs_at_once() {
        auto first = test::start(spec({{L"FAKE_PYTHON_SLEEP_MS", L"6000"}, {L"FAKE_PYTHON_WRITE", L"err:first failed"}, {L"FAKE_PYTHON_EXIT", L"3"}}));
        EXPECT_TRUE(eventually([&] { return test::read_file(python_log_).value_or("").find('\n') != std::string::npos; }));
        const auto second = test::run(spec({{L"FAKE_PYTHON_WRITE", L"out:second ran"}}));
        EXPECT_EQ(second.exit_code, 0u) << second.err;
        const auto ended = first.finish();
        EXPECT_EQ(ended.exit_code, 3u);
        return ended.err;
    }

    std::vector<test::Json> app_runs() {
        auto runs = test::parse_json_lines(test::read_file(python_log_).value_or(""));
        test::remove_tree(python_log_);
        return runs;
    }

    std::wstring log_path(const std::wstring& name = L"app.log") const { return logs_ + L"\\" + name; }
    std::vector<std::string> log_lines(const std::wstring& name = L"app.log") const {
        return test::split_lines(test::read_file(log_path(name)).value_or(""));
    }
    std::string pythonw() const { return test::utf8(data_) + "\\python\\" + kInterpreter + "\\pythonw.exe"; }
    std::string header_rest(const std::string& more = "") const { return "\"" + pythonw() + "\" -m vellumorph_app gui" + more; }

    std::wstring dir_, exe_, data_, logs_, python_log_;
};

// What a failed run says: the heading with the code, the last 20 lines of standard error,
// the log's path.
std::vector<std::string> notice(const std::string& code, const std::vector<std::string>& tail, const std::string& log) {
    std::vector<std::string> lines = {"程序意外退出（退出码 " + code + "），错误输出的最后几行:"};
    lines.insert(lines.end(), tail.begin(), tail.end());
    lines.push_back("完整日志: " + log);
    return lines;
}

// An app that writes 30 lines of a traceback to standard error, the last one longer than a
// box can show, some output between them, and ends with `code`.
Env failing_app(const std::wstring& code) {
    std::wstring script = L"out:some output";
    for (int i = 1; i <= 30; ++i) script += L"|err:Traceback line " + std::to_wstring(i);
    script += L"|err:" + std::wstring(300, L'x');
    return {{L"FAKE_PYTHON_WRITE", script}, {L"FAKE_PYTHON_EXIT", code}};
}
// The last 20 of them as the notice shows them.
std::vector<std::string> last_traceback_lines() {
    std::vector<std::string> lines;
    for (int i = 12; i <= 30; ++i) lines.push_back("Traceback line " + std::to_string(i));
    lines.push_back(std::string(150, 'x') + "…");
    return lines;
}

// --- the log ----------------------------------------------------------------------------------

TEST_F(AppLogStarts, LogHoldsTheHeaderAndBothStreamsWhereverTheStartComesFrom) {
    const Env app = {{L"FAKE_PYTHON_WRITE", L"out:first output|err:first error|out:second output|err-raw:last error"}};
    const std::wstring result_file = dir_ + L"\\host.txt";
    struct Case {
        const char* from;
        test::RunSpec start;
    };
    const Case kCases[] = {{"double-click", double_click(app)}, {"prompt", from_prompt(result_file, app)}, {"no console", spec(app)}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.from);
        test::remove_tree(logs_);
        const auto result = test::run(c.start);
        EXPECT_EQ(result.exit_code, 0u);
        const auto lines = log_lines();
        ASSERT_EQ(lines.size(), 6u) << test::read_file(log_path()).value_or("");
        EXPECT_TRUE(is_stamped(lines[0], header_rest())) << lines[0];
        // Each stream in its own order, every line whole; the last one closed by the launcher.
        const std::vector<std::string> output(lines.begin() + 1, lines.end() - 1);
        std::vector<std::string> out, err;
        for (const auto& line : output) (line.ends_with("output") ? out : err).push_back(line);
        EXPECT_EQ(out, (std::vector<std::string>{"first output", "second output"}));
        EXPECT_EQ(err, (std::vector<std::string>{"first error", "last error"}));
        EXPECT_TRUE(is_stamped(lines[5], "exit code 0")) << lines[5];
        // The app wrote into pipes; its input is still the null device.
        const auto runs = app_runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0]["stdin"].text, "char");
        EXPECT_EQ(runs[0]["stdout"].text, "pipe");
        EXPECT_EQ(runs[0]["stderr"].text, "pipe");
        EXPECT_EQ(test::folder_names(logs_), std::vector<std::wstring>{L"app.log"});
    }
    EXPECT_EQ(test::read_file(result_file), "exit=0 ended_first=0 timeout=0\n");
}

TEST_F(AppLogStarts, EachRunGetsAFileAndOnlyTheLastFiveAreKept) {
    for (int run = 1; run <= 7; ++run) {
        const auto result = test::run(spec({{L"FAKE_PYTHON_WRITE", L"out:run " + std::to_wstring(run)},
                                            {L"FAKE_PYTHON_EXIT", std::to_wstring(run)}}));
        EXPECT_EQ(result.exit_code, static_cast<std::uint32_t>(run));
    }
    EXPECT_EQ(test::folder_names(logs_), (std::vector<std::wstring>{L"app.1.log", L"app.2.log", L"app.3.log", L"app.4.log", L"app.log"}));
    for (int age = 0; age <= 4; ++age) {
        const int run = 7 - age;
        SCOPED_TRACE("run " + std::to_string(run));
        const auto lines = log_lines(age == 0 ? L"app.log" : L"app." + std::to_wstring(age) + L".log");
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_TRUE(is_stamped(lines[0], header_rest())) << lines[0];
        EXPECT_EQ(lines[1], "run " + std::to_string(run));
        EXPECT_TRUE(is_stamped(lines[2], "exit code " + std::to_string(run))) << lines[2];
    }
}

// An app that writes without end: the log goes on in a new file whenever one is full, the
// oldest go, and no line is lost or cut between two files.
TEST_F(AppLogStarts, ALogThatGrowsWithoutEndStaysBounded) {
    constexpr int kLines = 250000;  // about 26 MB
    const std::wstring line = L"out:" + std::wstring(100, L'y') + L" {i}";
    const auto result = test::run(spec({{L"FAKE_PYTHON_WRITE", line}, {L"FAKE_PYTHON_WRITE_ROUNDS", std::to_wstring(kLines)}}));
    ASSERT_EQ(result.exit_code, 0u) << result.err;
    EXPECT_EQ(test::folder_names(logs_), (std::vector<std::wstring>{L"app.1.log", L"app.2.log", L"app.3.log", L"app.4.log", L"app.log"}));
    int next = 0;  // the number of the next app line expected, once known
    for (const std::wstring name : {L"app.4.log", L"app.3.log", L"app.2.log", L"app.1.log", L"app.log"}) {
        SCOPED_TRACE(test::utf8(name));
        const std::string content = test::read_file(log_path(name)).value_or("");
        EXPECT_LE(content.size(), kLogFileBytes);
        if (name != std::wstring(L"app.log")) {
            EXPECT_GT(content.size(), kLogFileBytes - 128 * 1024);  // full
        }
        const auto lines = test::split_lines(content);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_TRUE(is_stamped(lines[0], header_rest(" (continued)"))) << lines[0];
        for (std::size_t i = 1; i < lines.size(); ++i) {
            if (name == std::wstring(L"app.log") && i + 1 == lines.size()) {
                EXPECT_TRUE(is_stamped(lines[i], "exit code 0")) << lines[i];
                break;
            }
            const std::string prefix = std::string(100, 'y') + " ";
            ASSERT_TRUE(lines[i].starts_with(prefix)) << lines[i];
            const int number = std::stoi(lines[i].substr(prefix.size()));
            if (next != 0) {
                ASSERT_EQ(number, next);
            }
            next = number + 1;
        }
    }
    EXPECT_EQ(next, kLines + 1);
}

// Two runs at once (a second start while the app is open): the second rotates the first's
// log under it, and the first writes on into it under its older name; each log holds its
// own run whole.
TEST_F(AppLogStarts, TwoRunsAtOnceKeepEachTheirOwnLog) {
    const std::string first_err = two_runs_at_once();
    EXPECT_NE(first_err.find("[Vellumorph] 程序意外退出（退出码 3）"), std::string::npos) << first_err;
    const auto earlier = log_lines(L"app.1.log");
    ASSERT_EQ(earlier.size(), 3u);
    EXPECT_TRUE(is_stamped(earlier[0], header_rest())) << earlier[0];
    EXPECT_EQ(earlier[1], "first failed");
    EXPECT_TRUE(is_stamped(earlier[2], "exit code 3")) << earlier[2];
    const auto later = log_lines();
    ASSERT_EQ(later.size(), 3u);
    EXPECT_EQ(later[1], "second ran");
}

// The first run's notice names its log where it is now. Wine 8 keeps the old name of a file
// for every handle but the one that renamed it, so only Windows tells the new one.
TEST_F(AppLogStarts, AFailedRunNamesItsLogWhereAnotherRunMovedIt) {
    if (test::under_wine()) GTEST_SKIP() << "Wine 8 does not tell an open file's new name after another process renamed it";
    const std::string first_err = two_runs_at_once();
    EXPECT_NE(first_err.find("[Vellumorph] 完整日志: " + test::utf8(log_path(L"app.1.log")) + "\n"), std::string::npos) << first_err;
}

TEST_F(AppLogStarts, ALogThatCannotBeOpenedLeavesTheAppRunningWithoutIt) {
    test::write_file(logs_, "");  // a file where the folder belongs
    const auto result = test::run(spec({{L"FAKE_PYTHON_ECHO", L"1"}, {L"FAKE_PYTHON_EXIT", L"3"}}));
    EXPECT_EQ(result.exit_code, 3u);
    const auto lines = test::split_lines(result.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("[Vellumorph] 本次运行的输出不会保存: ")) << result.err;
    const auto runs = app_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0]["stdout"].text, "char");  // the null device, as before
    EXPECT_EQ(runs[0]["stderr"].text, "char");
}

// --- a run that fails ---------------------------------------------------------------------------

// Where standard error is read (a prompt's console, or a parent that captures it), a failed
// run ends with its notice there; a run that ends well, or ends non-zero without a word on
// standard error, adds nothing. The exit code passes through in every case.
TEST_F(AppLogStarts, AFailedRunTellsItsStandardErrorAndTheLog) {
    const std::string log = test::utf8(log_path());
    struct Case {
        const char* what;
        Env app;
        std::uint32_t exit_code;
        std::vector<std::string> told;
    };
    const Case kCases[] = {
        {"failed", failing_app(L"3"), 3, notice("3", last_traceback_lines(), log)},
        {"crashed", failing_app(L"0xC0000005"), 0xC0000005, notice("-1073741819", last_traceback_lines(), log)},
        {"ended well", failing_app(L"0"), 0, {}},
        {"silent", {{L"FAKE_PYTHON_WRITE", L"out:only output"}, {L"FAKE_PYTHON_EXIT", L"5"}}, 5, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const auto result = test::run(spec(c.app));
        EXPECT_EQ(result.exit_code, c.exit_code);
        // What follows the lines of the earlier steps (the edition's), the prefix taken off
        // the launcher's own.
        std::vector<std::string> told;
        bool telling = false;
        for (const auto& line : test::split_lines(result.err)) {
            telling = telling || line.find("程序意外退出") != std::string::npos;
            if (telling) told.push_back(line.starts_with("[Vellumorph] ") ? line.substr(13) : line);
        }
        EXPECT_EQ(told, c.told) << result.err;
    }
}

// From a prompt the notice goes to the prompt's console, which the launcher shares.
TEST_F(AppLogStarts, AFailedRunFromAPromptTellsItOnThePromptsConsole) {
    const std::wstring result_file = dir_ + L"\\host.txt";
    ASSERT_EQ(test::run(from_prompt(result_file, failing_app(L"3"))).exit_code, 0u);
    EXPECT_EQ(test::read_file(result_file), "exit=3 ended_first=0 timeout=0\n");
    const std::string screen = test::read_file(result_file + L".screen").value_or("");
    EXPECT_NE(screen.find("[Vellumorph] 程序意外退出（退出码 3），错误输出的最后几行:"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Traceback line 12"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Traceback line 30"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Traceback line 11 "), std::string::npos) << screen;
    EXPECT_NE(screen.find("[Vellumorph] 完整日志: " + test::utf8(log_path())), std::string::npos) << screen;
    EXPECT_EQ(screen.find("some output"), std::string::npos) << screen;
}

// After a double-click the launcher has no console left: a failed run ends in a message box
// titled with the app's name, and the launcher ends with the app's code once it is closed.
// A run that ends well, or non-zero without a word, ends without one. The box is read back
// through its window and closed with its OK button; a launcher that is still there when a
// case ends is ended by the test.
TEST_F(AppLogStarts, AFailedRunAfterADoubleClickShowsABox) {
    {
        SCOPED_TRACE("failed");
        auto started = test::start(double_click(failing_app(L"3")));
        const auto box = wait_for_box(started);
        ASSERT_TRUE(box.has_value()) << "no box";
        EXPECT_EQ(box->title, "Vellumorph");
        std::string expected = "程序意外退出（退出码 3），错误输出的最后几行:\n\n";
        for (const auto& line : last_traceback_lines()) expected += line + "\n";
        expected += "\n完整日志: " + test::utf8(log_path()) + "\n";
        EXPECT_EQ(box->text, expected);
        // Still there a while later: it waits for the user, not for a time.
        Sleep(1000);
        EXPECT_EQ(WaitForSingleObject(started.process(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
        press_ok(*box);
        ASSERT_EQ(WaitForSingleObject(started.process(), 30000), static_cast<DWORD>(WAIT_OBJECT_0)) << "the box stayed";
        EXPECT_EQ(started.finish().exit_code, 3u);
        app_runs();
    }
    struct Case {
        const char* what;
        Env app;
        std::uint32_t exit_code;
    };
    const Case kCases[] = {{"ended well", failing_app(L"0"), 0},
                           {"silent", {{L"FAKE_PYTHON_WRITE", L"out:only output"}, {L"FAKE_PYTHON_EXIT", L"5"}}, 5}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Env app = c.app;
        app.emplace_back(L"FAKE_PYTHON_PARENT_MODULES", L"1");
        auto started = test::start(double_click(app));
        const auto box = wait_for_box(started);
        EXPECT_FALSE(box.has_value()) << box->text;
        if (box) press_ok(*box);
        ASSERT_EQ(WaitForSingleObject(started.process(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
        EXPECT_EQ(started.finish().exit_code, c.exit_code);
        // The box's DLL is not even loaded for a run that needs no box.
        const auto runs = app_runs();
        ASSERT_EQ(runs.size(), 1u);
        const auto modules = runs[0]["parent_modules"].strings();
        EXPECT_FALSE(modules.empty());
        EXPECT_EQ(std::count(modules.begin(), modules.end(), "user32.dll"), 0);
    }
}

// Standard error that is not UTF-8 is read in the system's code page, as the app wrote it.
TEST_F(AppLogStarts, TheBoxShowsStandardErrorInTheSystemsCodePage) {
    auto started = test::start(double_click({{L"FAKE_PYTHON_WRITE", L"err-acp:caf\u00e9 cr\u00e8me"}, {L"FAKE_PYTHON_EXIT", L"2"}}));
    const auto box = wait_for_box(started);
    ASSERT_TRUE(box.has_value()) << "no box";
    EXPECT_NE(box->text.find("\ncafé crème\n"), std::string::npos) << box->text << " (code page " << GetACP() << ")";
    press_ok(*box);
    ASSERT_EQ(WaitForSingleObject(started.process(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(started.finish().exit_code, 2u);
}

// An app that cannot be started once the console is gone (here the windowless interpreter
// is no program): the failure report comes in a box, and the log says so.
TEST_F(AppLogStarts, AStartThatFailsAfterTheDetachShowsTheReportInABox) {
    test::write_file(test::wide(pythonw()), "not a program");
    auto started = test::start(double_click());
    const auto box = wait_for_box(started);
    ASSERT_TRUE(box.has_value()) << "no box";
    EXPECT_EQ(box->title, "Vellumorph");
    const auto lines = test::split_lines(box->text);
    ASSERT_EQ(lines.size(), 3u) << box->text;
    EXPECT_TRUE(lines[0].starts_with("启动失败: 启动 vellumorph_app GUI 失败: ")) << lines[0];
    EXPECT_EQ(lines[1], "排查提示：检查网络后重试；或设置 KESTRUNE_NET=cn / =en 强制指定网络；");
    EXPECT_EQ(lines[2], "或删除 exe 旁的 .kestrune\\vellumorph 目录后重试。");
    press_ok(*box);
    ASSERT_EQ(WaitForSingleObject(started.process(), 30000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(started.finish().exit_code, 1u);
    const auto log = log_lines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(is_stamped(log[0], header_rest())) << log[0];
    // The launcher's lines are in the code page the app writes its own in.
    EXPECT_TRUE(is_stamped(log[1], in_system_code_page(lines[0].substr(std::string("启动失败: ").size())))) << log[1];
}

}  // namespace
}  // namespace vm
