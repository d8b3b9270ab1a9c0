// Starts of the real launcher that do not run to their end on their own: cut short at every
// point of a first start (killed, as by a closed window or a power cut) and repaired by the
// next start; interrupted with Ctrl+C; and what becomes of its children and of its console
// window. The uv release comes from the local mirror world; uv and the interpreter are the
// stand-ins, which can be told to stop half-way, to hang, or to end with a given status.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/json_lines.h"
#include "support/parent_process.h"
#include "support/mirror_world.h"
#include "support/sysrun.h"

namespace vm {
namespace {

using Env = std::vector<std::pair<std::wstring, std::wstring>>;

constexpr std::uint32_t kConsoleInterrupt = 0xC000013A;
const std::string kWaitForKey = "[Vellumorph] 按任意键关闭此窗口 ...";

// Waits up to `seconds` for `done` to hold.
template <class Done>
bool eventually(Done done, int seconds = 60) {
    for (int i = 0; i < seconds * 100; ++i) {
        if (done()) return true;
        Sleep(10);
    }
    return done();
}

bool process_ended_within(DWORD id, DWORD ms) {
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id);
    if (process == nullptr) return true;  // already gone
    const bool ended = WaitForSingleObject(process, ms) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process, 1);
    CloseHandle(process);
    return ended;
}

// Whether process `id` is in any job; nothing when it cannot be asked.
std::optional<bool> in_a_job(DWORD id) {
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, id);
    if (process == nullptr) return std::nullopt;
    BOOL in = FALSE;
    const bool asked = IsProcessInJob(process, nullptr, &in) != FALSE;
    CloseHandle(process);
    if (!asked) return std::nullopt;
    return in != FALSE;
}

// Sends a console event to process `id` the way Windows' console does: a thread of that
// process started at CtrlRoutine with the event, which runs the process's handlers and, when
// none takes the event, ends it. Wine 8 has no other way to a CTRL_CLOSE_EVENT: closing a
// console window there ends its processes without one, and GenerateConsoleCtrlEvent sends
// only Ctrl+C and Ctrl+Break.
void deliver_console_event(DWORD id, DWORD event) {
    const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
    ASSERT_NE(routine, nullptr) << "no CtrlRoutine in kernelbase.dll";
    HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION | PROCESS_VM_READ |
                                     PROCESS_VM_WRITE,
                                 FALSE, id);
    ASSERT_NE(process, nullptr) << GetLastError();
    HANDLE thread = CreateRemoteThread(process, nullptr, 0, routine, reinterpret_cast<void*>(static_cast<DWORD_PTR>(event)), 0, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(process);
    ASSERT_NE(thread, nullptr) << error;
    CloseHandle(thread);
}

class Starts : public ::testing::Test {
protected:
    void SetUp() override {
        test::set_world();
        dir_ = test::fresh_dir(L"cut-" + test::wide(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        use(dir_);
    }

    // A fresh installation in `dir`: the launcher and the app's sources, nothing prepared.
    void use(const std::wstring& dir) {
        dir_ = dir;
        test::write_app_sources(dir_);
        exe_ = test::install_launcher(dir_);
        data_ = dir_ + L"\\.kestrune\\vellumorph";
        uv_log_ = dir_ + L"\\uv.log";
        app_log_ = dir_ + L"\\app.log";
    }

    // The stand-in uv in place, as if a start had already downloaded it.
    void uv_in_place() {
        test::make_dirs(data_ + L"\\uv");
        test::copy_file(test::bin_dir() + L"\\uv.exe", data_ + L"\\uv\\uv.exe");
    }

    test::RunSpec spec(Env extra = {}, std::vector<std::wstring> args = {}) {
        Env env = {{L"KESTRUNE_NET", L"cn"}, {L"FAKE_UV_LOG", uv_log_}, {L"FAKE_PYTHON_LOG", app_log_}};
        env.insert(env.end(), extra.begin(), extra.end());
        return {.program = exe_, .args = std::move(args), .env = std::move(env)};
    }

    // The uv commands run since the last call ("python", "venv", "pip"), in order.
    std::vector<std::string> uv_jobs() {
        std::vector<std::string> jobs;
        for (const auto& call : test::parse_json_lines(test::read_file(uv_log_).value_or(""))) {
            jobs.push_back(call["args"].strings().at(0));
        }
        test::remove_tree(uv_log_);
        return jobs;
    }
    std::vector<test::Json> app_runs() {
        auto runs = test::parse_json_lines(test::read_file(app_log_).value_or(""));
        test::remove_tree(app_log_);
        return runs;
    }

    // The next plain start launches the app from a whole environment, with nothing half-made
    // left in the data folder.
    void expect_next_start_repairs(const std::vector<std::string>& redone) {
        uv_jobs();
        app_runs();
        const auto result = test::run(spec());
        EXPECT_EQ(result.exit_code, 0u) << result.err;
        EXPECT_EQ(uv_jobs(), redone) << result.err;
        const auto runs = app_runs();
        ASSERT_EQ(runs.size(), 1u) << result.err;
        EXPECT_EQ(runs[0]["args"].strings(), (std::vector<std::string>{"-m", "vellumorph_app", "gui"}));
        EXPECT_TRUE(test::path_exists(data_ + L"\\venv\\pyvenv.cfg"));
        EXPECT_TRUE(test::path_exists(data_ + L"\\venv\\app.stamp"));
        for (const auto& left : test::half_made_files(data_)) ADD_FAILURE() << "left behind: " << test::utf8(left);
    }

    std::wstring dir_, exe_, data_, uv_log_, app_log_;
};

// --- cut short ------------------------------------------------------------------------------

TEST_F(Starts, CutShortDuringTheDownload) {
    // Proxy A sends part of the archive and then nothing: the start is killed mid-download.
    test::set_world(R"("uv": {"proxy_a": {"file": "uv.zip", "stall_after": 3000000}})");
    auto started = test::start(spec());
    const std::wstring archive = data_ + L"\\uv\\uv-download." + std::to_wstring(started.id()) + L".zip";
    ASSERT_TRUE(eventually([&] { return test::read_file(archive).value_or("").size() >= 1000000; })) << "no download seen";
    TerminateProcess(started.process(), 1);
    started.finish();
    EXPECT_FALSE(test::path_exists(data_ + L"\\uv\\uv.exe"));

    test::set_world();
    expect_next_start_repairs({"python", "venv", "pip"});
    EXPECT_EQ(test::folder_names(data_ + L"\\uv"), (std::vector<std::wstring>{L"uv.exe", L"uv.version"}));
}

TEST_F(Starts, CutShortDuringTheExtraction) {
    // The copy out of the archive takes a moment: the start is killed as soon as its partial
    // copy shows. A start that got past the copy before the kill landed is tried again.
    bool cut = false;
    for (int attempt = 0; attempt < 8 && !cut; ++attempt) {
        test::remove_tree(data_);
        auto started = test::start(spec());
        const std::wstring partial = data_ + L"\\uv\\uv.exe." + std::to_wstring(started.id()) + L".partial";
        while (WaitForSingleObject(started.process(), 0) == WAIT_TIMEOUT) {
            if (GetFileAttributesW(partial.c_str()) != INVALID_FILE_ATTRIBUTES) {
                TerminateProcess(started.process(), 1);
                break;
            }
        }
        started.finish();
        cut = !test::path_exists(data_ + L"\\uv\\uv.exe") && test::path_exists(partial);
    }
    ASSERT_TRUE(cut) << "no start was caught during its copy";
    expect_next_start_repairs({"python", "venv", "pip"});
    EXPECT_EQ(test::folder_names(data_ + L"\\uv"), (std::vector<std::wstring>{L"uv.exe", L"uv.version"}));
}

TEST_F(Starts, CutShortDuringEachUvStep) {
    struct Case {
        const wchar_t* cut;                   // where the stand-in uv ends the start
        std::vector<std::string> first;       // what ran until then
        std::vector<std::string> redone;      // what the next start runs
    };
    const Case kCases[] = {
        // Half an interpreter in uv's own temporary folder: installed again.
        {L"python", {"python"}, {"python", "venv", "pip"}},
        // An environment with its interpreter but no pyvenv.cfg is no environment: made
        // again in place (the interpreter is there).
        {L"venv", {"python", "venv"}, {"python", "venv", "pip"}},
        // Killed during the install, and after it but before the stamp: installed again.
        {L"pip", {"python", "venv", "pip"}, {"pip"}},
        {L"pip-done", {"python", "venv", "pip"}, {"pip"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(test::utf8(c.cut));
        use(test::fresh_dir(L"cut-step-" + std::wstring(c.cut)));
        uv_in_place();
        const auto cut = test::run(spec({{L"FAKE_UV_CUT", c.cut}}));
        EXPECT_EQ(cut.exit_code, 1u) << cut.err;
        EXPECT_EQ(uv_jobs(), c.first);
        EXPECT_TRUE(app_runs().empty());
        EXPECT_FALSE(test::path_exists(data_ + L"\\venv\\app.stamp"));
        expect_next_start_repairs(c.redone);
    }
}

TEST_F(Starts, LeftoversOfDeadStartsAreRemovedByTheNextThatPrepares) {
    uv_in_place();
    ASSERT_EQ(test::run(spec()).exit_code, 0u);
    // What starts that died left behind (a process id that no process has), and one of a
    // process that still runs (this one), which is not touched.
    const std::wstring dead = L"99999996";
    const std::wstring alive = std::to_wstring(GetCurrentProcessId());
    const std::vector<std::wstring> leftovers = {data_ + L"\\net.edition." + dead + L".tmp",
                                                 data_ + L"\\uv\\uv-download." + dead + L".zip",
                                                 data_ + L"\\uv\\uv.exe." + dead + L".partial",
                                                 data_ + L"\\venv\\app.stamp." + dead + L".tmp"};
    for (const auto& file : leftovers) test::write_file(file, "half");
    test::write_file(data_ + L"\\venv\\app.stamp." + alive + L".tmp", "in use");
    // A warm start prepares nothing and touches nothing.
    ASSERT_EQ(test::run(spec()).exit_code, 0u);
    for (const auto& file : leftovers) EXPECT_TRUE(test::path_exists(file)) << test::utf8(file);
    // A start that has to prepare (the sources changed) removes them.
    test::write_file(dir_ + L"\\apps\\vellumorph\\vellumorph_app\\__main__.py", "print('changed')\n");
    ASSERT_EQ(test::run(spec()).exit_code, 0u);
    for (const auto& file : leftovers) EXPECT_FALSE(test::path_exists(file)) << test::utf8(file);
    EXPECT_TRUE(test::path_exists(data_ + L"\\venv\\app.stamp." + alive + L".tmp"));
}

// --- Ctrl+C -------------------------------------------------------------------------------

// uv ended by Ctrl+C ends the start with its status: no retry with the other edition, no
// report, nothing recorded as done. (Under Wine a real Ctrl+C ends a process with 0, so the
// stand-in ends with the status itself.)
TEST_F(Starts, UvStepEndedByCtrlCEndsTheStartWithItsStatus) {
    struct Case {
        const wchar_t* step;
        std::vector<std::string> ran;
    };
    const Case kCases[] = {{L"python", {"python"}}, {L"venv", {"python", "venv"}}, {L"pip", {"python", "venv", "pip"}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(test::utf8(c.step));
        use(test::fresh_dir(L"interrupted-" + std::wstring(c.step)));
        uv_in_place();
        const auto result = test::run(spec({{L"FAKE_UV_EXIT", std::wstring(c.step) + L"=0xC000013A"}}));
        EXPECT_EQ(result.exit_code, kConsoleInterrupt);
        EXPECT_EQ(uv_jobs(), c.ran);
        EXPECT_EQ(result.err.find("回退"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("启动失败"), std::string::npos) << result.err;
        EXPECT_FALSE(test::path_exists(data_ + L"\\venv\\app.stamp"));
        EXPECT_TRUE(app_runs().empty());
    }
}

// Ctrl+C on the console that the launcher shares with the app and a shell: the app takes its
// time to shut down, and the launcher ends after it, with its exit code.
TEST_F(Starts, CtrlCGoesToTheAppAndTheLauncherEndsAfterIt) {
    uv_in_place();
    ASSERT_EQ(test::run(spec()).exit_code, 0u);
    const std::wstring marker = dir_ + L"\\app";
    const std::wstring result_file = dir_ + L"\\host.txt";
    auto host = spec({{L"FAKE_PYTHON_INTERRUPTIBLE", marker}});
    host.program = test::bin_dir() + L"\\console_host.exe";
    host.args = {result_file, L"60", L"1", exe_, L"run"};
    host.new_console = true;
    host.console_streams = true;
    ASSERT_EQ(test::run(host).exit_code, 0u);
    EXPECT_EQ(test::read_file(result_file), "exit=130 ended_first=1 timeout=0\n");
}

// uv may catch Ctrl+C or Ctrl+Break and end as if a download had failed (1, 2), or even as if
// its step were done (0): the start ends all the same, with uv's code (the interrupt status
// for 0), without the other edition's attempt, a report, a stamp or the app. Ctrl+C is pressed
// in the shared console; Wine 8 delivers no Ctrl+Break from GenerateConsoleCtrlEvent, so that
// one is sent to uv and the launcher as Windows' console sends it.
TEST_F(Starts, CtrlCCaughtByUvEndsTheStartWhateverUvReturns) {
    struct Case {
        const wchar_t* step;
        const wchar_t* code;
        DWORD event;
        std::vector<std::string> ran;
        std::uint32_t exit_code;
    };
    const Case kCases[] = {{L"python", L"2", CTRL_C_EVENT, {"python"}, 2},
                           {L"venv", L"2", CTRL_C_EVENT, {"python", "venv"}, 2},
                           {L"pip", L"2", CTRL_C_EVENT, {"python", "venv", "pip"}, 2},
                           {L"pip", L"0", CTRL_C_EVENT, {"python", "venv", "pip"}, kConsoleInterrupt},
                           {L"python", L"1", CTRL_BREAK_EVENT, {"python"}, 1}};
    for (const auto& c : kCases) {
        const std::wstring name = std::wstring(c.step) + L"-" + c.code + (c.event == CTRL_BREAK_EVENT ? L"-break" : L"");
        SCOPED_TRACE(test::utf8(name));
        use(test::fresh_dir(L"caught-" + name));
        uv_in_place();
        const std::wstring pid_file = dir_ + L"\\uv.pid";
        const std::wstring result_file = dir_ + L"\\host.txt";
        const bool host_presses_ctrl_c = c.event == CTRL_C_EVENT;
        auto host = spec({{L"FAKE_UV_CATCH_CTRL_C", std::wstring(c.step) + L"=" + c.code},
                          {L"FAKE_UV_PID_FILE", pid_file},
                          {L"CONSOLE_HOST_READY", pid_file}},
                         {result_file, L"20", host_presses_ctrl_c ? L"1" : L"0", exe_});
        host.program = test::bin_dir() + L"\\console_host.exe";
        host.new_console = true;
        host.console_streams = true;
        auto hosting = test::start(host);
        if (!host_presses_ctrl_c) {
            ASSERT_TRUE(eventually([&] { return !test::read_file(pid_file).value_or("").empty(); }));
            const DWORD uv = std::stoul(*test::read_file(pid_file));
            const DWORD launcher = test::parent_process(uv);
            deliver_console_event(uv, c.event);
            deliver_console_event(launcher, c.event);
        }
        ASSERT_EQ(hosting.finish().exit_code, 0u);
        EXPECT_EQ(test::read_file(result_file), "exit=" + std::to_string(c.exit_code) + " ended_first=0 timeout=0\n");
        EXPECT_EQ(uv_jobs(), c.ran);
        const std::string screen = test::read_file(result_file + L".screen").value_or("");
        EXPECT_NE(screen.find("[Vellumorph]"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("回退"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("启动失败"), std::string::npos) << screen;
        EXPECT_FALSE(test::path_exists(data_ + L"\\venv\\app.stamp"));
        EXPECT_TRUE(app_runs().empty());
    }
}

// --- children -----------------------------------------------------------------------------

TEST_F(Starts, ChildEndsWithAKilledLauncher) {
    uv_in_place();
    const std::wstring pid_file = dir_ + L"\\uv.pid";
    auto started = test::start(spec({{L"FAKE_UV_HANG", L"pip"}, {L"FAKE_UV_PID_FILE", pid_file}}));
    ASSERT_TRUE(eventually([&] { return !test::read_file(pid_file).value_or("").empty(); }));
    const DWORD child = std::stoul(*test::read_file(pid_file));
    TerminateProcess(started.process(), 1);
    started.finish();
    EXPECT_TRUE(process_ended_within(child, 10000)) << "uv runs on without its launcher";
}

// What the app starts is the app's: a browser, an editor or an updater that it opens is in no
// job, whether it asked to break away or not, and outlives the launcher, even a killed one.
// The app itself ends with a killed launcher. The launcher starts in no job of the test's own,
// as a double-click starts it: an outer job without breakaway would hold the app's children.
TEST_F(Starts, WhatTheAppStartsOutlivesTheLauncherButTheAppDoesNot) {
    BOOL outer_job = TRUE;
    ASSERT_TRUE(IsProcessInJob(GetCurrentProcess(), nullptr, &outer_job));
    ASSERT_FALSE(outer_job) << "the test runs in a job, which would hold what the app starts";
    uv_in_place();
    ASSERT_EQ(test::run(spec()).exit_code, 0u);
    struct Case {
        const wchar_t* mode;
        std::vector<std::wstring> args;
        const char* app;  // the interpreter that runs the app
    };
    const Case kCases[] = {{L"gui", {}, "pythonw.exe"}, {L"console", {L"run"}, "python.exe"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(test::utf8(c.mode));
        app_runs();
        const std::wstring pids_file = dir_ + L"\\spawned-" + c.mode + L".txt";
        auto started = test::start(spec({{L"FAKE_PYTHON_SPAWN", test::bin_dir() + L"\\python.exe"},
                                         {L"FAKE_PYTHON_SPAWN_PIDS", pids_file},
                                         {L"FAKE_PYTHON_SLEEP_MS", L"60000"}},
                                        c.args));
        ASSERT_TRUE(eventually([&] { return test::read_file(pids_file).value_or("").find('\n') != std::string::npos; }));
        const auto runs = app_runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_TRUE(runs[0]["exe"].text.ends_with(c.app)) << runs[0]["exe"].text;
        const auto app = static_cast<DWORD>(runs[0]["pid"].number);
        DWORD breakaway = 0, plain = 0;
        std::istringstream(*test::read_file(pids_file)) >> breakaway >> plain;
        ASSERT_NE(breakaway, 0u);
        ASSERT_NE(plain, 0u);
        EXPECT_EQ(in_a_job(app), true) << "the app runs outside a job";
        EXPECT_EQ(in_a_job(plain), false) << "what the app starts plainly is held in a job";
        EXPECT_EQ(in_a_job(breakaway), false);

        TerminateProcess(started.process(), 1);
        started.finish();
        EXPECT_TRUE(process_ended_within(app, 10000)) << "the app outlived a killed launcher";
        EXPECT_FALSE(process_ended_within(plain, 1000)) << "what the app started plainly ended with the launcher";
        EXPECT_FALSE(process_ended_within(breakaway, 0)) << "what the app started to break away ended with the launcher";
    }
}

// Closing the command prompt that started the app: the system ends the launcher, which shares
// that console. A windowed app stays, as any windowed program started from the prompt does; a
// console app is on that console and ends with it, and so does a uv step. Logoff and shutdown
// end the launcher the same way. (The events are sent as Windows' console sends them; Wine 8
// itself never sends them: closing a console window there ends its processes without one.)
TEST_F(Starts, ClosingTheConsoleLeavesOnlyAWindowedAppRunning) {
    uv_in_place();
    ASSERT_EQ(test::run(spec()).exit_code, 0u);
    const std::wstring result_file = dir_ + L"\\host.txt";
    const std::wstring uv_pid_file = dir_ + L"\\uv.pid";
    struct Case {
        const wchar_t* what;
        std::vector<std::wstring> args;
        DWORD event;
        bool stays;
    };
    const Case kCases[] = {{L"gui", {}, CTRL_CLOSE_EVENT, true},
                           {L"gui", {}, CTRL_LOGOFF_EVENT, true},
                           {L"gui", {}, CTRL_SHUTDOWN_EVENT, true},
                           {L"console", {L"run"}, CTRL_CLOSE_EVENT, false},
                           {L"uv", {}, CTRL_CLOSE_EVENT, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(test::utf8(c.what) + " event " + std::to_string(c.event));
        app_runs();
        test::remove_tree(uv_pid_file);
        Env env = {{L"FAKE_PYTHON_SLEEP_MS", L"60000"}};
        if (std::wstring(c.what) == L"uv") {
            // Changed sources: the dependency step runs, and hangs.
            test::write_file(dir_ + L"\\apps\\vellumorph\\vellumorph_app\\__main__.py", "print('changed')\n");
            env.insert(env.end(), {{L"FAKE_UV_HANG", L"pip"}, {L"FAKE_UV_PID_FILE", uv_pid_file}});
        }
        // A shell-like parent shares the console, so the launcher keeps it in GUI mode too.
        auto host = spec(env, {result_file, L"60", L"0", exe_});
        host.args.insert(host.args.end(), c.args.begin(), c.args.end());
        host.program = test::bin_dir() + L"\\console_host.exe";
        host.new_console = true;
        host.console_streams = true;
        auto hosting = test::start(host);
        DWORD child = 0;
        ASSERT_TRUE(eventually([&] {
            if (std::wstring(c.what) == L"uv") {
                child = std::stoul("0" + test::read_file(uv_pid_file).value_or(""));
            } else if (const auto log = test::read_file(app_log_); log && log->find('\n') != std::string::npos) {
                child = static_cast<DWORD>(test::parse_json_lines(*log).at(0)["pid"].number);
            }
            return child != 0;
        }));
        const DWORD launcher = test::parent_process(child);
        ASSERT_NE(launcher, 0u);
        deliver_console_event(launcher, c.event);
        ASSERT_EQ(hosting.finish().exit_code, 0u);
        EXPECT_NE(test::read_file(result_file).value_or("").find("timeout=0"), std::string::npos) << "the launcher did not end";
        if (c.stays) {
            EXPECT_FALSE(process_ended_within(child, 2000)) << "the app ended with the launcher";
        } else {
            EXPECT_TRUE(process_ended_within(child, 10000)) << "the child outlived the launcher";
        }
    }
}

TEST_F(Starts, ChildrenInheritOnlyTheirStandardHandles) {
    uv_in_place();
    // A handle that the launcher inherits from its own parent goes no further.
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    HANDLE event = CreateEventW(&inheritable, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    const auto value = std::to_wstring(reinterpret_cast<std::uintptr_t>(event));
    const auto result = test::run(spec({{L"FAKE_PYTHON_CHECK_HANDLE", value}}, {L"run"}));
    CloseHandle(event);
    ASSERT_EQ(result.exit_code, 0u) << result.err;
    const auto runs = app_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0]["inherited_handle"].boolean);
    EXPECT_EQ(runs[0]["stdout"].text, "disk");  // its standard handles did arrive
}

// --- the console window of a failed start ---------------------------------------------------

// What the console of process `id` shows, read by attaching to it for a moment; nothing when
// it cannot be attached.
std::optional<std::string> console_text(DWORD id) {
    FreeConsole();
    if (!AttachConsole(id)) return std::nullopt;
    HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    std::string text = test::screen_text(screen, 20);
    CloseHandle(screen);
    FreeConsole();
    return text;
}

void press_a_key(DWORD id) {
    FreeConsole();
    ASSERT_TRUE(AttachConsole(id));
    HANDLE keyboard = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
    INPUT_RECORD keys[2]{};
    for (int i = 0; i < 2; ++i) {
        keys[i].EventType = KEY_EVENT;
        keys[i].Event.KeyEvent.bKeyDown = i == 0;
        keys[i].Event.KeyEvent.wRepeatCount = 1;
        keys[i].Event.KeyEvent.wVirtualKeyCode = 'A';
        keys[i].Event.KeyEvent.uChar.UnicodeChar = L'a';
    }
    DWORD put = 0;
    WriteConsoleInputW(keyboard, keys, 2, &put);
    CloseHandle(keyboard);
    FreeConsole();
}

// Started by a double-click: a console window of its own. A failed start asks for a key and
// keeps the window until one comes; its exit code stays 1.
TEST_F(Starts, FailedStartOnAWindowOfItsOwnWaitsForAKey) {
    test::write_file(dir_ + L"\\.kestrune", "");  // the data folder cannot be made
    // Looking at its console makes the launcher share it, which must not happen before it
    // has decided: wait a moment first, and longer when it decided too late.
    bool seen = false;
    for (const DWORD pause : {1500, 4000, 10000}) {
        auto started = test::start({.program = exe_, .new_console = true, .console_streams = true});
        Sleep(pause);
        const bool running = WaitForSingleObject(started.process(), 0) == WAIT_TIMEOUT;
        const auto shown = console_text(started.id());
        if (running && shown && shown->find(kWaitForKey) != std::string::npos) {
            EXPECT_NE(shown->find("[Vellumorph] 启动失败: 无法创建数据目录"), std::string::npos) << *shown;
            // Still there a while later: it waits for the key, not for a time.
            Sleep(1000);
            EXPECT_EQ(WaitForSingleObject(started.process(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
            press_a_key(started.id());
            ASSERT_EQ(WaitForSingleObject(started.process(), 20000), static_cast<DWORD>(WAIT_OBJECT_0));
            EXPECT_EQ(started.finish().exit_code, 1u);
            seen = true;
            break;
        }
    }
    EXPECT_TRUE(seen) << "no start was seen waiting for a key";
}

// Anywhere else a failed start ends at once: a shell's window, no console at all, its input
// not the window's keyboard.
TEST_F(Starts, FailedStartElsewhereEndsAtOnce) {
    test::write_file(dir_ + L"\\.kestrune", "");
    // From a shell: the window is shared.
    const std::wstring result_file = dir_ + L"\\host.txt";
    auto host = test::RunSpec{.program = test::bin_dir() + L"\\console_host.exe", .args = {result_file, L"20", L"0", exe_},
                              .new_console = true, .console_streams = true};
    ASSERT_EQ(test::run(host).exit_code, 0u);
    EXPECT_EQ(test::read_file(result_file), "exit=1 ended_first=0 timeout=0\n");
    // A window of its own that is hidden.
    {
        auto hidden = test::start({.program = exe_, .new_console = true, .console_streams = true, .hidden_window = true});
        ASSERT_EQ(WaitForSingleObject(hidden.process(), 20000), static_cast<DWORD>(WAIT_OBJECT_0)) << "a hidden window waits";
        EXPECT_EQ(hidden.finish().exit_code, 1u);
    }
    // No console (as under this test runner), and a window of its own whose keyboard is not
    // its input.
    for (const bool new_console : {false, true}) {
        const auto result = test::run({.program = exe_, .new_console = new_console});
        EXPECT_EQ(result.exit_code, 1u);
        EXPECT_NE(result.err.find("[Vellumorph] 启动失败: 无法创建数据目录"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find(kWaitForKey), std::string::npos) << result.err;
    }
}

}  // namespace
}  // namespace vm
