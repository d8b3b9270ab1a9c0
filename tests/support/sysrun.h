// Windows-side helpers for tests that run real processes: a fresh folder per test, the
// programs of this build, and a child run with chosen command line, environment and
// folder whose 32-bit exit code, standard output and standard error bytes are read back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vm::test {

// The folder that holds this build's test programs (and the test launcher).
std::wstring bin_dir();

// An empty folder for one test: T:\<name> (T: is build/windows/drives/t), emptied first.
std::wstring fresh_dir(const std::wstring& name);

struct RunSpec {
    std::wstring program;
    std::vector<std::wstring> args;            // quoted the way the C runtime splits them back
    std::optional<std::wstring> raw_arguments;  // used instead of `args`, verbatim after the program
    std::vector<std::pair<std::wstring, std::wstring>> env;  // set over the clean test environment
    std::vector<std::wstring> env_unset;
    std::wstring cwd;          // empty: the test's own folder
    bool no_stderr = false;    // start the child without any standard error handle
    // A console window of the child's own, as a double-click gives it. With console_streams
    // its standard handles are that console's (nothing is captured); otherwise they are the
    // capture files and the null device, as without a console.
    bool new_console = false;
    bool console_streams = false;
    bool hidden_window = false;
};

struct RunResult {
    std::uint32_t exit_code = 0;
    std::string out;
    std::string err;
};

// A child started by start(): running until finish() has waited for it and read back what it
// wrote. Dropping it unfinished ends the child.
class Started {
public:
    Started(Started&&) noexcept;
    Started& operator=(Started&&) = delete;
    Started(const Started&) = delete;
    ~Started();

    unsigned long id() const { return id_; }
    void* process() const { return process_; }
    RunResult finish();

private:
    friend Started start(const RunSpec& spec);
    Started() = default;
    void* process_ = nullptr;
    unsigned long id_ = 0;
    void* in_ = nullptr;
    void* out_ = nullptr;
    void* err_ = nullptr;
};

// Starts the program. The environment is the test process's own without any proxy variable,
// KESTRUNE_NET, UV_SYSTEM_CERTS or UV_NATIVE_TLS, plus `env`.
Started start(const RunSpec& spec);

// Runs the program to its end.
RunResult run(const RunSpec& spec);

// Copies a test launcher of this build (hosts on loopback) into `dir` as `name`; `source`
// names the launcher's file in bin_dir().
std::wstring install_launcher(const std::wstring& dir, const std::wstring& name = L"vellumorph.exe",
                              const std::wstring& source = L"vellumorph.exe");

// The sources of a small installable app in `install`\apps\vellumorph (pyproject.toml and
// the package vellumorph_app); returns that folder.
std::wstring write_app_sources(const std::wstring& install);

// Small file helpers for arranging and inspecting test folders.
void make_dirs(const std::wstring& path);
void write_file(const std::wstring& path, const std::string& bytes);
std::optional<std::string> read_file(const std::wstring& path);
bool path_exists(const std::wstring& path);  // without following links
void remove_tree(const std::wstring& path);
// The names in a folder (not "." and ".."), sorted; empty when it cannot be listed.
std::vector<std::wstring> folder_names(const std::wstring& folder);
// Every file below `folder` whose name marks it as half-made by the launcher: a temporary
// copy (".tmp"), a partial extraction (".partial"), a downloaded archive ("uv-download").
std::vector<std::wstring> half_made_files(const std::wstring& folder);
void copy_file(const std::wstring& from, const std::wstring& to);

// The lines of a program's output, without their line feeds; a last line without one counts.
std::vector<std::string> split_lines(const std::string& text);

// What the first `rows` rows of a console screen buffer show, runs of blanks collapsed to one.
std::string screen_text(void* screen, int rows);

// Whether the tests run under Wine rather than on Windows itself.
bool under_wine();

// The host's own path of a path under Wine; empty elsewhere.
std::string host_path(const std::wstring& path);

// Runs one of the host's programs to its end (Wine starts them too), `program` a host path
// such as "/bin/chmod", each argument as given (paths as host paths); whether it exited with 0.
// Always false on Windows itself.
bool host_command(const std::string& program, const std::vector<std::wstring>& args);

// The system's message text for an OS error code, as the launcher renders it.
std::string os_text(std::uint32_t code);

std::string utf8(const std::wstring& s);
std::wstring wide(const std::string& s);

}  // namespace vm::test
