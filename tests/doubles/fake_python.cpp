// Stand-in for the managed CPython's python.exe and pythonw.exe (one source, built twice).
// It records how it was started: its own path and process id, the arguments its C runtime
// split from the command line, __PYVENV_LAUNCHER__, whether it has a console and what its standard
// handles are, the variables named in FAKE_PYTHON_REPORT_ENV and, with FAKE_PYTHON_PARENT_MODULES
// set, the modules loaded in the process that started it (lower-case file names), as one JSON
// line appended to the file named by FAKE_PYTHON_LOG. It exits
// with FAKE_PYTHON_EXIT (decimal or 0x-hex, any 32-bit value), 0 by default. With
// FAKE_PYTHON_ECHO set it also writes one line to standard output and one to standard error.
// For the tests of a start's children and the console:
//   FAKE_PYTHON_CHECK_HANDLE=<n>       the log line tells whether handle value n is open here
//   FAKE_PYTHON_INTERRUPTIBLE=<path>   writes <path>.ready, then waits (up to a minute) for
//                                      Ctrl+C or Ctrl+Break; on one it takes half a second to
//                                      shut down, writes <path>.ended and exits with 130
//   FAKE_PYTHON_SPAWN=<exe>            starts <exe> twice, once breaking away from its job and
//                                      once plainly (as webbrowser.open does), and writes
//                                      "<breakaway id> <plain id>" to the file
//                                      FAKE_PYTHON_SPAWN_PIDS; both children sleep for 20 s
//   FAKE_PYTHON_SLEEP_MS=<ms>          sleeps that long before it exits (after spawning)
// For the tests of what becomes of its output, as the last thing before it exits:
//   FAKE_PYTHON_WRITE=<item>|<item>... writes each item in order: "out:<text>" and
//                                      "err:<text>" write the text and a line feed to standard
//                                      output or error (UTF-8), "err-raw:<text>" the text alone,
//                                      "err-acp:<text>" the text in the ANSI code page and a
//                                      line feed; "{i}" in a text is the round's number
//   FAKE_PYTHON_WRITE_ROUNDS=<n>       writes the items n times (1 by default); what goes to
//                                      one stream in a row is written in pieces of 64 KiB
#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstdlib>
#include <cwctype>
#include <string>

#include "base/text.h"
#include "support/json_lines.h"
#include "support/log_append.h"

namespace {

std::wstring env(const wchar_t* name, bool* present = nullptr) {
    wchar_t buffer[32768];
    const DWORD n = GetEnvironmentVariableW(name, buffer, 32768);
    if (present) *present = n != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    return std::wstring(buffer, n < 32768 ? n : 0);
}

const char* handle_kind(DWORD which) {
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return "none";
    switch (GetFileType(h)) {
        case FILE_TYPE_DISK: return "disk";
        case FILE_TYPE_CHAR: return "char";
        case FILE_TYPE_PIPE: return "pipe";
        default: return "unknown";
    }
}

// The modules of the parent process, which waits for this one: the launcher, as the app
// sees it while it runs.
std::string parent_modules() {
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    HANDLE processes = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (processes == INVALID_HANDLE_VALUE) return "null";
    PROCESSENTRY32W process{};
    process.dwSize = sizeof process;
    for (BOOL more = Process32FirstW(processes, &process); more; more = Process32NextW(processes, &process)) {
        if (process.th32ProcessID == self) parent = process.th32ParentProcessID;
    }
    CloseHandle(processes);
    HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, parent);
    if (parent == 0 || modules == INVALID_HANDLE_VALUE) return "null";
    std::string list = "[";
    MODULEENTRY32W module{};
    module.dwSize = sizeof module;
    for (BOOL more = Module32FirstW(modules, &module); more; more = Module32NextW(modules, &module)) {
        std::wstring name = module.szModule;
        for (auto& c : name) c = static_cast<wchar_t>(std::towlower(c));
        if (list.size() > 1) list += ',';
        vm::test::append_json_string(list, vm::to_utf8(name));
    }
    CloseHandle(modules);
    return list + "]";
}

void append_line(const std::wstring& path, const std::string& line) { vm::test::append_log_line(path, line); }

std::wstring interrupt_marker;

BOOL WINAPI on_interrupt(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    // An app that needs a moment to shut down: its launcher must wait for it.
    Sleep(500);
    append_line(interrupt_marker + L".ended", "ended\n");
    ExitProcess(130);
}

void wait_for_interrupt(const std::wstring& marker) {
    interrupt_marker = marker;
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(on_interrupt, TRUE);
    append_line(marker + L".ready", "ready\n");
    Sleep(60000);
}

void spawn_children(const std::wstring& program) {
    const std::wstring pids_file = env(L"FAKE_PYTHON_SPAWN_PIDS");
    const std::wstring own_sleep = env(L"FAKE_PYTHON_SLEEP_MS");
    SetEnvironmentVariableW(L"FAKE_PYTHON_SPAWN", nullptr);
    SetEnvironmentVariableW(L"FAKE_PYTHON_INTERRUPTIBLE", nullptr);
    SetEnvironmentVariableW(L"FAKE_PYTHON_LOG", nullptr);
    SetEnvironmentVariableW(L"FAKE_PYTHON_SLEEP_MS", L"20000");
    std::string ids;
    for (const DWORD flags : {DWORD{CREATE_BREAKAWAY_FROM_JOB}, DWORD{0}}) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        std::wstring line = L"\"" + program + L"\"";
        if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, flags | CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                           &info)) {
            ids += std::to_string(info.dwProcessId);
            CloseHandle(info.hProcess);
            CloseHandle(info.hThread);
        } else {
            ids += "0";
        }
        ids += ' ';
    }
    append_line(pids_file, ids + "\n");
    SetEnvironmentVariableW(L"FAKE_PYTHON_SLEEP_MS", own_sleep.empty() ? nullptr : own_sleep.c_str());
}

// The items of FAKE_PYTHON_WRITE, `rounds` times. Consecutive writes to one stream are
// gathered, so that megabytes of output cost a few hundred writes.
void write_items(const std::wstring& script, unsigned long rounds) {
    struct Pending {
        HANDLE stream = nullptr;
        std::string bytes;
        void flush() {
            DWORD put = 0;
            for (std::size_t at = 0; at < bytes.size(); at += put) {
                if (!WriteFile(stream, bytes.data() + at, static_cast<DWORD>(bytes.size() - at), &put, nullptr) || put == 0) break;
            }
            bytes.clear();
        }
    } pending;
    for (unsigned long round = 1; round <= rounds; ++round) {
        for (std::size_t start = 0; start <= script.size();) {
            std::size_t end = script.find(L'|', start);
            if (end == std::wstring::npos) end = script.size();
            const std::wstring item = script.substr(start, end - start);
            start = end + 1;
            const std::size_t colon = item.find(L':');
            if (colon == std::wstring::npos) continue;
            const std::wstring kind = item.substr(0, colon);
            std::wstring text = item.substr(colon + 1);
            for (std::size_t at; (at = text.find(L"{i}")) != std::wstring::npos;) text.replace(at, 3, std::to_wstring(round));
            std::string bytes;
            if (kind == L"err-acp") {
                const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
                bytes.resize(static_cast<std::size_t>(n));
                WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
            } else {
                bytes = vm::to_utf8(text);
            }
            if (kind != L"err-raw") bytes += '\n';
            HANDLE stream = GetStdHandle(kind == L"out" ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
            if (stream != pending.stream || pending.bytes.size() >= 65536) pending.flush();
            pending.stream = stream;
            pending.bytes += bytes;
        }
    }
    pending.flush();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    using vm::test::append_json_string;
    const std::wstring log = env(L"FAKE_PYTHON_LOG");
    if (!log.empty()) {
        wchar_t self[32768];
        const DWORD n = GetModuleFileNameW(nullptr, self, 32768);
        std::string line = "{\"exe\":";
        append_json_string(line, vm::to_utf8(std::wstring(self, n)));
        line += ",\"pid\":" + std::to_string(GetCurrentProcessId());
        line += ",\"args\":[";
        for (int i = 1; i < argc; ++i) {
            if (i > 1) line += ',';
            append_json_string(line, vm::to_utf8(argv[i]));
        }
        line += "],\"pyvenv_launcher\":";
        bool present = false;
        const std::wstring launcher = env(L"__PYVENV_LAUNCHER__", &present);
        if (present) {
            append_json_string(line, vm::to_utf8(launcher));
        } else {
            line += "null";
        }
        DWORD ids[2];
        line += ",\"console\":";
        line += GetConsoleProcessList(ids, 2) > 0 ? "true" : "false";
        line += std::string(",\"stdin\":\"") + handle_kind(STD_INPUT_HANDLE) + "\"";
        line += std::string(",\"stdout\":\"") + handle_kind(STD_OUTPUT_HANDLE) + "\"";
        line += std::string(",\"stderr\":\"") + handle_kind(STD_ERROR_HANDLE) + "\"";
        // Variables named in FAKE_PYTHON_REPORT_ENV (separated by ';'), null when unset.
        line += ",\"env\":{";
        std::wstring names = env(L"FAKE_PYTHON_REPORT_ENV");
        bool first = true;
        for (std::size_t start = 0; start < names.size();) {
            std::size_t end = names.find(L';', start);
            if (end == std::wstring::npos) end = names.size();
            const std::wstring name = names.substr(start, end - start);
            start = end + 1;
            if (name.empty()) continue;
            if (!first) line += ',';
            first = false;
            append_json_string(line, vm::to_utf8(name));
            line += ':';
            bool set = false;
            const std::wstring value = env(name.c_str(), &set);
            if (set) {
                append_json_string(line, vm::to_utf8(value));
            } else {
                line += "null";
            }
        }
        line += "}";
        const std::wstring handle = env(L"FAKE_PYTHON_CHECK_HANDLE");
        if (!handle.empty()) {
            DWORD flags = 0;
            const auto value = static_cast<std::uintptr_t>(std::wcstoull(handle.c_str(), nullptr, 0));
            line += ",\"inherited_handle\":";
            line += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? "true" : "false";
        }
        if (!env(L"FAKE_PYTHON_PARENT_MODULES").empty()) line += ",\"parent_modules\":" + parent_modules();
        line += "}\n";
        append_line(log, line);
    }
    if (const std::wstring spawn = env(L"FAKE_PYTHON_SPAWN"); !spawn.empty()) spawn_children(spawn);
    if (const std::wstring marker = env(L"FAKE_PYTHON_INTERRUPTIBLE"); !marker.empty()) wait_for_interrupt(marker);
    if (const std::wstring sleep = env(L"FAKE_PYTHON_SLEEP_MS"); !sleep.empty()) Sleep(static_cast<DWORD>(std::wcstoul(sleep.c_str(), nullptr, 10)));
    if (!env(L"FAKE_PYTHON_ECHO").empty()) {
        DWORD put = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "app stdout\n", 11, &put, nullptr);
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), "app stderr\n", 11, &put, nullptr);
    }
    if (const std::wstring script = env(L"FAKE_PYTHON_WRITE"); !script.empty()) {
        const std::wstring rounds = env(L"FAKE_PYTHON_WRITE_ROUNDS");
        write_items(script, rounds.empty() ? 1 : std::wcstoul(rounds.c_str(), nullptr, 10));
    }
    const std::wstring code = env(L"FAKE_PYTHON_EXIT");
    ExitProcess(code.empty() ? 0u : static_cast<UINT>(std::wcstoul(code.c_str(), nullptr, 0)));
}
