/*
 * Test helpers for running child programs and handling files under Windows and Wine. start
 * launches a program with a filtered copy of this process's environment. Its standard input is
 * NUL, and its output and error go to temporary files that delete themselves on close.
 * Started::finish waits for the child, then reads its exit code and both captures, while
 * destroying an unfinished Started terminates the child. File helpers use the extended-length path
 * form and throw where a test cannot go on, and host_command runs a host program through a shell
 * under Wine and reports its exit status.
 */
#include "support/sysrun.h"

#include <windows.h>

#include <algorithm>
#include <span>
#include <stdexcept>
#include <utility>

#include "base/text.h"
#include "download/proxy_variables.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "start/command_line.h"

namespace vm::test {
namespace {

// Long test paths get the extended-length form, as the launcher's own do.
std::wstring P(const std::wstring& path) { return platform::os_path(path); }

// GetLastError is read while the message is built, so die must be called right after the call that
// failed.
[[noreturn]] void die(const std::string& what) {
    throw std::runtime_error(what + " (error " + std::to_string(GetLastError()) + ")");
}

// Names compare without regard to case, as Windows compares them.
bool same_name(std::wstring_view a, std::string_view b) {
    // Upper-cases both names in ASCII before comparing, so http_proxy matches HTTP_PROXY. The
    // lengths must match exactly.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, char y) { return ascii_upper(x) == ascii_upper(static_cast<wchar_t>(y)); });
}

bool is_clean_env_name(std::wstring_view name) {
    // Every name on the launcher's proxy and no-proxy lists is dropped from the inherited
    // environment.
    for (const auto& names : {std::span<const std::string_view>(kProxyVariables), std::span<const std::string_view>(kNoProxyVariables)}) {
        for (const std::string_view dropped : names) {
            if (same_name(name, dropped)) return false;
        }
    }
    // How uv verifies TLS is the launcher's to decide unless a test sets it.
    return !same_name(name, "KESTRUNE_NET") && !same_name(name, "FTP_PROXY") && !same_name(name, "UV_SYSTEM_CERTS") &&
           !same_name(name, "UV_NATIVE_TLS");
}

std::wstring environment_block(const RunSpec& spec) {
    std::vector<std::pair<std::wstring, std::wstring>> vars;
    wchar_t* block = GetEnvironmentStringsW();
    // The block is a run of NUL-terminated entries that ends with an empty one.
    for (const wchar_t* p = block; *p != L'\0'; p += wcslen(p) + 1) {
        std::wstring entry(p);
        const auto eq = entry.find(L'=', 1);
        if (eq == std::wstring::npos) continue;
        vars.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    }
    FreeEnvironmentStringsW(block);
    const auto same = [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; };
    // A variable is dropped if it is on the filtered list, named in env_unset, or about to be set
    // from env, comparing names without case. The spec's values are then appended, so a test can
    // still set a filtered variable on purpose.
    std::erase_if(vars, [&](const auto& v) {
        if (!is_clean_env_name(v.first)) return true;
        for (const auto& name : spec.env_unset) {
            if (same(name, v.first)) return true;
        }
        for (const auto& [name, value] : spec.env) {
            if (same(name, v.first)) return true;
        }
        return false;
    });
    for (const auto& v : spec.env) vars.push_back(v);
    std::wstring out;
    for (const auto& [name, value] : vars) {
        out += name + L"=" + value;
        out += L'\0';
    }
    // The extra NUL ends the block, which CREATE_UNICODE_ENVIRONMENT makes the child read as
    // UTF-16.
    out += L'\0';
    return out;
}

HANDLE capture_file(const std::wstring& path) {
    // The handle is inheritable so the child can write through it. Delete-on-close removes the
    // file once every handle is closed, so read_back reads it through this same handle first.
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    HANDLE h = CreateFileW(P(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) die("cannot create capture file");
    return h;
}

std::string read_back(HANDLE h) {
    LARGE_INTEGER zero{};
    // The child wrote through the same shared file position, so reading must start again at the
    // beginning.
    SetFilePointerEx(h, zero, nullptr, FILE_BEGIN);
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

}  // namespace

std::string utf8(const std::wstring& s) { return to_utf8(s); }
std::wstring wide(const std::string& s) { return to_utf16(s); }

std::wstring bin_dir() {
    // A buffer of 32768 characters holds the longest extended-length path. The result is cut to
    // its length and then at the last backslash, leaving the folder of the running test.
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return path.substr(0, path.find_last_of(L'\\'));
}

std::wstring fresh_dir(const std::wstring& name) {
    // Drive T: is a folder of the build tree (build/windows/drives/t, mapped when the prefix is made).
    const std::wstring root = L"T:";
    const std::wstring dir = root + L"\\" + name;
    // Anything left by an earlier run is removed first, so each test starts from an empty folder.
    remove_tree(dir);
    make_dirs(dir);
    return dir;
}

Started start(const RunSpec& spec) {
    static long counter = 0;
    // The process id plus a counter keep capture file names apart across parallel test processes
    // and repeated starts.
    const std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
    const std::wstring capture_dir = L"T:";
    Started child;
    child.out_ = capture_file(capture_dir + L"\\out-" + tag);
    // With no_stderr the child gets a null error handle, and finish leaves err empty.
    child.err_ = spec.no_stderr ? nullptr : capture_file(capture_dir + L"\\err-" + tag);
    SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
    child.in_ = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);

    // With raw_arguments, the quoted program is followed by the text exactly as given. Otherwise
    // build_command_line quotes the program and the arguments and replaces this line.
    std::wstring line = L"\"" + spec.program + L"\"";
    if (spec.raw_arguments) {
        line += L" " + *spec.raw_arguments;
    } else {
        line = build_command_line(spec.program, spec.args);
    }
    std::wstring env = environment_block(spec);

    STARTUPINFOW si{};
    si.cb = sizeof(si);
    // A new console with console_streams leaves the child on that console's own streams. In every
    // other case all three streams go to NUL and the capture files.
    if (!(spec.new_console && spec.console_streams)) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = child.in_;
        si.hStdOutput = child.out_;
        si.hStdError = child.err_;
    }
    if (spec.hidden_window) {
        // The |= keeps STARTF_USESTDHANDLES if it was set above.
        si.dwFlags |= STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_HIDE;
    }
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | (spec.new_console ? CREATE_NEW_CONSOLE : 0);
    PROCESS_INFORMATION pi{};
    // Handle inheritance is on so the child gets the capture files and NUL. The env string must
    // stay alive until this call returns.
    if (!CreateProcessW(spec.program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, env.data(),
                        spec.cwd.empty() ? nullptr : spec.cwd.c_str(), &si, &pi)) {
        die("cannot start " + utf8(spec.program));
    }
    CloseHandle(pi.hThread);
    child.process_ = pi.hProcess;
    child.id_ = pi.dwProcessId;
    return child;
}

// A move nulls the source's handles, so only one Started ever closes them or terminates the child.
Started::Started(Started&& other) noexcept
    : process_(std::exchange(other.process_, nullptr)),
      id_(other.id_),
      in_(std::exchange(other.in_, nullptr)),
      out_(std::exchange(other.out_, nullptr)),
      err_(std::exchange(other.err_, nullptr)) {}

Started::~Started() {
    if (process_ != nullptr) {
        // A child still held at destruction is killed and waited for up to 10 seconds before its
        // handles are closed.
        TerminateProcess(process_, 1);
        WaitForSingleObject(process_, 10000);
        CloseHandle(process_);
    }
    for (void* h : {in_, out_, err_}) {
        if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
}

RunResult Started::finish() {
    RunResult result;
    // Waits without limit, then nulls the process handle so the destructor does not terminate a
    // child that has already ended.
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    CloseHandle(std::exchange(process_, nullptr));
    result.exit_code = code;
    result.out = read_back(out_);
    if (err_ != nullptr) result.err = read_back(err_);
    return result;
}

// The temporary Started is destroyed after finish, which closes the capture handles and so deletes
// the files.
RunResult run(const RunSpec& spec) { return start(spec).finish(); }

std::wstring install_launcher(const std::wstring& dir, const std::wstring& name, const std::wstring& source) {
    const std::wstring target = dir + L"\\" + name;
    copy_file(bin_dir() + L"\\" + source, target);
    return target;
}

std::wstring write_app_sources(const std::wstring& install) {
    const std::wstring app = install + L"\\apps\\vellumorph";
    make_dirs(app + L"\\vellumorph_app");
    write_file(app + L"\\pyproject.toml", "[project]\nname = \"vellumorph-app\"\nversion = \"1.0\"\n");
    write_file(app + L"\\vellumorph_app\\__init__.py", "");
    write_file(app + L"\\vellumorph_app\\__main__.py", "print('hi')\n");
    return app;
}

void make_dirs(const std::wstring& path) {
    // Parent folders are created recursively only when the direct attempt fails. A path with no
    // backslash, or with one only at its start, is an error.
    if (CreateDirectoryW(P(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return;
    const auto cut = path.find_last_of(L'\\');
    if (cut == std::wstring::npos || cut == 0) die("cannot create " + utf8(path));
    make_dirs(path.substr(0, cut));
    // Tried again once the parents exist. A folder that another process made in the meantime
    // counts as success.
    if (!CreateDirectoryW(P(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) die("cannot create " + utf8(path));
}

void write_file(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(P(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) die("cannot write " + utf8(path));
    DWORD put = 0;
    const bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(h);
    // A short write counts as a failure, just like an error.
    if (!ok || put != bytes.size()) die("cannot write " + utf8(path));
}

std::optional<std::string> read_file(const std::wstring& path) {
    HANDLE h = CreateFileW(P(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

bool path_exists(const std::wstring& path) { return GetFileAttributesW(P(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

void remove_tree(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(P(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    // Only real folders are walked. A reparse point such as a junction is removed as a link and
    // never followed into its target.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW(P(path + L"\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = data.cFileName;
                if (name != L"." && name != L"..") remove_tree(path + L"\\" + name);
            } while (FindNextFileW(find, &data));
            FindClose(find);
        }
        // Attributes are reset first so that read-only entries can be removed. Failures are
        // ignored.
        SetFileAttributesW(P(path).c_str(), FILE_ATTRIBUTE_NORMAL);
        RemoveDirectoryW(P(path).c_str());
    } else {
        SetFileAttributesW(P(path).c_str(), FILE_ATTRIBUTE_NORMAL);
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            RemoveDirectoryW(P(path).c_str());
        } else {
            DeleteFileW(P(path).c_str());
        }
    }
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = text.find('\n', at);
        // Lines keep any trailing \r. A text ending in \n gives no empty last line: "a\nb\n" gives
        // a and b.
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

std::string screen_text(void* screen, int rows) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(screen, &info);
    // Asks for rows times the buffer width, starting at the top-left cell. got can be smaller when
    // the buffer has fewer rows than that.
    std::wstring cells(static_cast<std::size_t>(info.dwSize.X) * static_cast<std::size_t>(rows), L' ');
    DWORD got = 0;
    ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(cells.size()), COORD{0, 0}, &got);
    cells.resize(got);
    std::string text;
    for (char c : utf8(cells)) {
        // Each run of spaces collapses to one, which also joins rows that were padded out with
        // spaces.
        if (c == ' ' && !text.empty() && text.back() == ' ') continue;
        text += c;
    }
    return text;
}

// Wine is detected through the export wine_get_version in ntdll.
bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

std::string host_path(const std::wstring& path) {
    using HostPath = char*(CDECL*)(const wchar_t*);
    // The conversion function is looked up at run time. If it is absent or returns nothing, the
    // result is an empty string.
    const auto to_host = reinterpret_cast<HostPath>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* host = to_host != nullptr ? to_host(path.c_str()) : nullptr;
    if (host == nullptr) return {};
    std::string out(host);
    HeapFree(GetProcessHeap(), 0, host);
    return out;
}

bool host_command(const std::string& program, const std::vector<std::wstring>& args) {
    if (!under_wine()) return false;
    // Wine starts a host program without waiting for it and reports 0 whatever it returns: a
    // shell runs it and leaves its exit code in a file, which is waited for. The shell gets
    // none of this process's handles: Wine 8 puts the standard handles given to a host
    // program in place of this process's own and leaves them there, and this process's
    // output would be lost.
    static unsigned counter = 0;
    const std::wstring marker = L"T:\\.host-command-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
    // The shell gets the marker's host path as $1 and shifts it off. It runs the rest with its
    // output discarded, writes the exit status to a .part file and renames that file, so the
    // marker only appears once it is complete.
    std::vector<std::wstring> shell = {L"-c", L"m=$1; shift; \"$@\" >/dev/null 2>&1; echo $? > \"$m.part\" && mv \"$m.part\" \"$m\"",
                                       L"sh", wide(host_path(marker)), wide(program)};
    shell.insert(shell.end(), args.begin(), args.end());
    const std::wstring sh = L"Z:\\bin\\sh";
    std::wstring line = build_command_line(sh, shell);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(sh.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // Polls every 10 ms for up to a minute. Success needs an exit status of 0; a timeout or a
    // failed start returns false.
    for (int waited_ms = 0; waited_ms < 60000; waited_ms += 10) {
        if (const auto code = read_file(marker)) {
            DeleteFileW(marker.c_str());
            return code->starts_with("0\n");
        }
        Sleep(10);
    }
    return false;
}

std::vector<std::wstring> folder_names(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    // Sorted so that callers get a stable order whatever order the file system lists names in.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::wstring> half_made_files(const std::wstring& folder) {
    std::vector<std::wstring> found;
    for (const auto& name : folder_names(folder)) {
        const std::wstring path = folder + L"\\" + name;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        // Walks into every subfolder, collecting paths whose names end in .tmp or .partial or
        // start with uv-download.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            for (auto& inner : half_made_files(path)) found.push_back(std::move(inner));
        } else if (name.ends_with(L".tmp") || name.ends_with(L".partial") || name.starts_with(L"uv-download")) {
            found.push_back(path);
        }
    }
    return found;
}

void copy_file(const std::wstring& from, const std::wstring& to) {
    // FALSE lets an existing target be overwritten.
    if (!CopyFileW(P(from).c_str(), P(to).c_str(), FALSE)) die("cannot copy " + utf8(from) + " to " + utf8(to));
}

std::string os_text(std::uint32_t code) { return platform::os_error_text(code); }

}  // namespace vm::test
