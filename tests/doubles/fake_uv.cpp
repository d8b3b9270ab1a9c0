// Stand-in for uv 0.11.28 (or the release FAKE_UV_RELEASE names when it is built): keeps the
// contract the launcher relies on, without the network work. Calls made by the launcher:
//   uv python install 3.X[.Y]   lays out UV_PYTHON_INSTALL_DIR like uv, with the newest 3.X.Y
//                               it knows for 3.X (the table below), or exactly 3.X.Y; a
//                               version it has no build of: exit 2; a dead
//                               UV_PYTHON_INSTALL_MIRROR: exit 1; already installed: exit 0.
//                               A file:// mirror must hold <tag>\<file> of the build below
//                               with its exact bytes ("stand-in " + file name + line feed),
//                               as uv checks a build's digest: missing or other bytes, exit 1
//   uv venv --python P DIR      pyvenv.cfg (home = folder of P, version_info = the version
//       [--allow-existing]      in P's folder name), Scripts\python.exe and pythonw.exe; P
//                               missing: exit 2; an existing non-empty DIR without
//                               --allow-existing or --clear: exit 2
//   uv pip install --python P DIR   reads [project] of DIR\pyproject.toml; a dead
//                               UV_DEFAULT_INDEX: exit 2; records the install in the venv;
//                               DIR (or P) missing: exit 2
//       [--offline --no-index --find-links W]   no index at all: every requirement of
//                               [project].dependencies and [build-system].requires needs a
//                               wheel in W for the environment's CPython on win_amd64 (or a
//                               pure one), else exit 1; the record names the wheels taken
//       [--no-deps --no-build-isolation --offline]   the app alone, built with what the
//                               environment holds: every requirement of [build-system].requires
//                               must have been installed from a lock, else exit 1 as a failed
//                               build; no index, no wheels folder
//   uv pip sync ... LOCK        a locked install: see fake_uv_lock.h
//   UV_PYTHON_DOWNLOADS_JSON_URL  python install takes the Windows x86-64 build of that list
//                               and checks the mirror's file against its sha256
//   uv python list 3.X[.Y] --only-downloads --all-platforms --output-format json
//                               prints the downloads it knows, each with its "url", on
//                               standard output, as uv does from its built-in list
// A mirror or index is alive when a TCP connection to its host and port is accepted (user
// information in its URL is not part of the host); a file:// index when its folder exists.
// Like uv 0.11.28 it reads the settings that can make a start fail or install from elsewhere:
//   configuration files, unless UV_NO_CONFIG is set: UV_CONFIG_FILE alone when set (also
//     with UV_NO_CONFIG, as uv takes an explicit file); else the first uv.toml, or
//     pyproject.toml with a [tool.uv] table, in the current folder or above it, the user's
//     %APPDATA%\uv\uv.toml and the system's %SYSTEMDRIVE%\ProgramData\uv\uv.toml, the
//     nearer file winning for each setting and lists joined. Keys: offline, no-index,
//     index-url, extra-index-url, python-install-mirror, [[index]] url (default = true for
//     the default index);
//   variables, which win over the files: UV_OFFLINE, UV_INDEX and UV_EXTRA_INDEX_URL (more
//     indexes, each of which must answer), UV_DEFAULT_INDEX, UV_PYTHON_INSTALL_MIRROR.
//   Offline, a download from anything but a file:// mirror fails (python: exit 1, pip: 2).
// Every call appends one JSON line (arguments, the UV_* variables) to FAKE_UV_LOG: "env" with
// the variables the launcher sets, "uv_vars" with every UV_* variable the call got.
// FAKE_UV_EXIT overrides outcomes: rules "<command>[@cn|@en]=<code>|noop|scrub" separated by ';'
// (command: python, venv, pip or *; the edition is read from UV_DEFAULT_INDEX: the
// domestic index ends in "/pypi/simple/"); "noop" exits 0 without doing anything; "scrub"
// deletes the interpreter named by --python and exits 0 (an environment broken mid-start).
// FAKE_UV_VERBOSE makes it print a line of progress to standard error, as uv does.
// Starts cut short and slow ones, for the tests of what a start leaves behind:
//   FAKE_UV_SLOW=<ms>                  every command first takes that long
//   FAKE_UV_CUT=<command>              the command stops half-way (python: half unpacked in
//                                      .temp; venv: Scripts\python.exe without
//                                      pyvenv.cfg; pip: nothing recorded; pip-done: all
//                                      recorded) and ends the launcher that started it, as a
//                                      power cut or a closed window would
//   FAKE_UV_HANG=<command>             the command writes its process id to FAKE_UV_PID_FILE
//                                      and never ends by itself
//   FAKE_UV_CATCH_CTRL_C=<command>=<code>  the command catches Ctrl+C and Ctrl+Break, as uv
//                                      may: it writes its process id to FAKE_UV_PID_FILE,
//                                      waits (up to a minute) and exits with <code> when one
//                                      arrives (without a handler, Wine ends it with 0)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "doubles/fake_uv_common.h"
#include "doubles/fake_uv_lock.h"
#include "support/json_lines.h"
#include "support/log_append.h"
#include "support/parent_process.h"

namespace {

#ifndef FAKE_UV_RELEASE
#define FAKE_UV_RELEASE "0.11.28"
#endif

// The newest release of each minor version this uv has builds of; "python install 3.X" takes
// that one, "python install 3.X.Y" exactly 3.X.Y.
constexpr const char* kNewestReleases[] = {"3.8.20", "3.9.25", "3.10.19", "3.11.14", "3.12.12", "3.13.14", "3.14.2"};

// The release a request names, as this uv resolves it; empty when it has no build of it.
std::string resolve_release(const std::string& request) {
    for (const char* newest : kNewestReleases) {
        const std::string release = newest;
        const std::string minor = release.substr(0, release.rfind('.'));
        if (request == minor) return release;
        if (request.starts_with(minor + ".") && request.find_first_not_of("0123456789", minor.size() + 1) == std::string::npos &&
            request.size() > minor.size() + 1) {
            return request;
        }
    }
    return {};
}

// The interpreter builds this uv knows for one release, as its built-in list names them;
// "python install" takes the Windows x86-64 one.
struct Download {
    std::string key;
    const char* os;
    const char* arch;
    const char* variant;
    const char* libc;
    std::string file;
};
constexpr const char* kBuildsUpstream = "https://github.com/astral-sh/python-build-standalone/releases/download";
constexpr const char* kBuildTag = "20251120";
std::vector<Download> downloads_of(const std::string& release) {
    const std::string build = "cpython-" + release + "+" + kBuildTag + "-";
    return {
        {"cpython-" + release + "-linux-x86_64-gnu", "linux", "x86_64", "default", "gnu",
         build + "x86_64-unknown-linux-gnu-install_only_stripped.tar.gz"},
        {"cpython-" + release + "+freethreaded-windows-x86_64-none", "windows", "x86_64", "freethreaded", "none",
         build + "x86_64-pc-windows-msvc-freethreaded+pgo-full.tar.zst"},
        {"cpython-" + release + "-windows-x86_64-none", "windows", "x86_64", "default", "none",
         build + "x86_64-pc-windows-msvc-install_only_stripped.tar.gz"},
        {"cpython-" + release + "-windows-aarch64-none", "windows", "aarch64", "default", "none",
         build + "aarch64-pc-windows-msvc-install_only_stripped.tar.gz"},
        {"cpython-" + release + "-macos-aarch64-none", "macos", "aarch64", "default", "none",
         build + "aarch64-apple-darwin-install_only_stripped.tar.gz"},
    };
}
Download windows_build(const std::string& release) { return downloads_of(release)[2]; }

// The release in the name of an interpreter folder that uv laid out ("cpython-3.12.12-...").
std::string release_of_folder(const std::wstring& folder) {
    const std::string name = vm::to_utf8(folder.substr(folder.find_last_of(L"\\/") + 1));
    if (!name.starts_with("cpython-")) return {};
    return name.substr(8, name.find('-', 8) - 8);
}

constexpr int kPythonResource = 101;
constexpr int kPythonwResource = 102;

using fake_uv::env;
using fake_uv::normalized_name;

void say(const std::string& line) {
    if (env(L"FAKE_UV_VERBOSE")) fake_uv::write_stderr(line + "\n");
}

void log_call(int argc, wchar_t** argv) {
    const auto log = env(L"FAKE_UV_LOG");
    if (!log) return;
    using vm::test::append_json_string;
    std::string line = "{\"args\":[";
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ',';
        append_json_string(line, vm::to_utf8(argv[i]));
    }
    line += "],\"env\":{";
    const wchar_t* names[] = {L"UV_DEFAULT_INDEX",     L"UV_PYTHON_INSTALL_MIRROR", L"UV_PYTHON_INSTALL_DIR",
                              L"UV_CACHE_DIR",         L"UV_PYTHON_INSTALL_BIN",    L"UV_PYTHON_INSTALL_REGISTRY",
                              L"UV_SYSTEM_CERTS",      L"UV_NATIVE_TLS"};
    bool first = true;
    for (const auto* name : names) {
        if (!first) line += ',';
        first = false;
        append_json_string(line, vm::to_utf8(name));
        line += ':';
        if (const auto value = env(name)) {
            append_json_string(line, vm::to_utf8(*value));
        } else {
            line += "null";
        }
    }
    line += "},\"uv_vars\":{";
    first = true;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p != L'\0'; p += wcslen(p) + 1) {
            const std::wstring entry(p);
            const auto eq = entry.find(L'=', 1);
            if (eq == std::wstring::npos || eq < 3 || (entry[0] != L'U' && entry[0] != L'u') || (entry[1] != L'V' && entry[1] != L'v') ||
                entry[2] != L'_') {
                continue;
            }
            if (!first) line += ',';
            first = false;
            append_json_string(line, vm::to_utf8(entry.substr(0, eq)));
            line += ':';
            append_json_string(line, vm::to_utf8(entry.substr(eq + 1)));
        }
        FreeEnvironmentStringsW(block);
    }
    line += "}}\n";
    vm::test::append_log_line(*log, line);
}

// The outcome forced by FAKE_UV_EXIT for this command, if any: a code, -1 for "noop" or -2
// for "scrub".
std::optional<long long> forced_outcome(const std::wstring& command) {
    const auto rules = env(L"FAKE_UV_EXIT");
    if (!rules) return std::nullopt;
    const auto index = env(L"UV_DEFAULT_INDEX").value_or(L"");
    const std::wstring edition = index.ends_with(L"/pypi/simple/") ? L"cn" : L"en";
    for (std::size_t start = 0; start < rules->size();) {
        std::size_t end = rules->find(L';', start);
        if (end == std::wstring::npos) end = rules->size();
        const std::wstring rule = rules->substr(start, end - start);
        start = end + 1;
        const auto eq = rule.find(L'=');
        if (eq == std::wstring::npos) continue;
        std::wstring who = rule.substr(0, eq);
        const std::wstring what = rule.substr(eq + 1);
        if (const auto at = who.find(L'@'); at != std::wstring::npos) {
            if (who.substr(at + 1) != edition) continue;
            who.resize(at);
        }
        if (who != L"*" && who != command) continue;
        if (what == L"noop") return -1;
        if (what == L"scrub") return -2;
        return static_cast<long long>(std::wcstoul(what.c_str(), nullptr, 0));
    }
    return std::nullopt;
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool is_empty_dir(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return true;
    bool empty = true;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") empty = false;
    } while (empty && FindNextFileW(find, &data));
    FindClose(find);
    return empty;
}

void make_dirs(const std::wstring& path) {
    if (CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return;
    const auto cut = path.find_last_of(L'\\');
    if (cut == std::wstring::npos) return;
    make_dirs(path.substr(0, cut));
    CreateDirectoryW(path.c_str(), nullptr);
}

bool write_file(const std::wstring& path, const void* data, DWORD size) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    const bool ok = WriteFile(h, data, size, &put, nullptr) && put == size;
    CloseHandle(h);
    return ok;
}

bool write_text(const std::wstring& path, const std::string& text) {
    return write_file(path, text.data(), static_cast<DWORD>(text.size()));
}

std::string read_text(const std::wstring& path) { return fake_uv::read_bytes(path).value_or(""); }

// The stand-in interpreters travel inside this program, as a downloaded build would.
bool write_resource(int id, const std::wstring& path) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (found == nullptr) return false;
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    return data != nullptr && write_file(path, data, SizeofResource(nullptr, found));
}

std::wstring folder_of(const std::wstring& path) {
    const auto cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

std::optional<std::wstring> file_url_path(const std::wstring& url);

// Whether the host and port of an https URL accept a TCP connection; a file URL's folder
// exists.
bool alive(const std::wstring& url) {
    if (url.starts_with(L"file:")) {
        const auto folder = file_url_path(url);
        return folder && exists(*folder);
    }
    std::wstring rest = url;
    const auto scheme = rest.find(L"://");
    if (scheme == std::wstring::npos) return false;
    rest = rest.substr(scheme + 3);
    rest = rest.substr(0, rest.find(L'/'));
    if (const auto at = rest.rfind(L'@'); at != std::wstring::npos) rest = rest.substr(at + 1);
    std::wstring host = rest, port = L"443";
    if (const auto colon = rest.rfind(L':'); colon != std::wstring::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return false;
    ADDRINFOW hints{};
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* found = nullptr;
    bool ok = false;
    if (GetAddrInfoW(host.c_str(), port.c_str(), &hints, &found) == 0) {
        for (ADDRINFOW* a = found; a != nullptr && !ok; a = a->ai_next) {
            SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
            if (s == INVALID_SOCKET) continue;
            ok = connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0;
            closesocket(s);
        }
        FreeAddrInfoW(found);
    }
    WSACleanup();
    return ok;
}

// The local folder a file:// URL names, as uv reads one: percent-escapes decoded as UTF-8,
// "file:///C:/x" is C:\x and "file://server/share" is \\server\share.
std::optional<std::wstring> file_url_path(const std::wstring& url) {
    const std::string text = vm::to_utf8(url);
    if (!text.starts_with("file://")) return std::nullopt;
    const std::string rest = text.substr(7);
    std::string separated = rest;
    std::replace(separated.begin(), separated.end(), '/', '\\');
    const std::string bytes = vm::percent_decoded(separated);
    if (bytes.starts_with("\\") && bytes.size() > 3 && bytes[2] == ':') return vm::to_utf16(bytes.substr(1));
    if (bytes.starts_with("\\")) return std::nullopt;  // a root of no drive
    // The host as uv's URL reader makes it (an IDNA name for one outside ASCII).
    const std::string host = rest.substr(0, rest.find('/'));
    const std::string path = bytes.substr(std::min(bytes.size(), bytes.find('\\')));
    return L"\\\\" + vm::to_utf16(fake_uv::host_as_uv_reads_it(host)) + vm::to_utf16(path);
}

// With a downloads list, the build it names: from a file mirror when its url is upstream's,
// checked against the list's digest, as uv checks it.
bool mirror_has_listed_build(const std::wstring& mirror, const std::string& key, const fake_uv::ListedBuild& listed) {
    if (!listed.found) {
        say("error: No download found for request: " + key);
        return false;
    }
    const std::string upstream = std::string(kBuildsUpstream) + "/";
    if (!mirror.starts_with(L"file:") || !listed.url.starts_with(upstream)) return alive(mirror);
    const auto folder = file_url_path(mirror);
    if (!folder) return false;
    std::wstring relative = vm::to_utf16(listed.url.substr(upstream.size()));
    std::replace(relative.begin(), relative.end(), L'/', L'\\');
    const auto actual = fake_uv::file_sha256(*folder + L"\\" + relative);
    if (actual && *actual != listed.sha256) say("error: Hash mismatch for `" + key + "`");
    return actual && *actual == listed.sha256;
}

// What a mirror holds for the build: a file mirror exactly its bytes; for any other, that
// its host answers.
bool mirror_has_build(const std::wstring& mirror, const Download& build) {
    if (const auto listed = fake_uv::listed_windows_build(build.key)) return mirror_has_listed_build(mirror, build.key, *listed);
    if (!mirror.starts_with(L"file:")) return alive(mirror);
    const auto folder = file_url_path(mirror);
    if (!folder) return false;
    const std::wstring path = *folder + L"\\" + vm::to_utf16(kBuildTag) + L"\\" + vm::to_utf16(build.file);
    const bool found = read_text(path) == "stand-in " + build.file + "\n";
    if (!found) say("error: Failed to read `" + vm::to_utf8(path) + "`");
    return found;
}

// --- uv's own settings: configuration files and variables ------------------------------

// uv's reading of a boolean variable.
bool truthy(const std::optional<std::wstring>& value) {
    if (!value) return false;
    std::wstring v = *value;
    for (auto& c : v) c = static_cast<wchar_t>(std::towlower(c));
    return v == L"1" || v == L"true" || v == L"yes" || v == L"on" || v == L"y" || v == L"t";
}

// What one configuration file sets, of the settings that matter here.
struct FileSettings {
    std::optional<bool> offline, no_index;
    std::optional<std::string> index_url, python_install_mirror;
    std::vector<std::string> extra_indexes;
};

std::vector<std::string> quoted(const std::string& value);

std::string unquoted(std::string value) {
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// A uv.toml (settings at the top, [[index]] tables), or a pyproject.toml's [tool.uv] part
// ([tool.uv] and [[tool.uv.index]]); arrays on one line.
FileSettings read_settings(const std::string& toml, bool pyproject) {
    FileSettings out;
    std::string section = pyproject ? "-" : "";
    bool index_is_default = false;
    std::optional<std::string> index_url;
    const auto end_index = [&] {
        if (!index_url) return;
        if (index_is_default) {
            if (!out.index_url) out.index_url = index_url;
        } else {
            out.extra_indexes.push_back(*index_url);
        }
        index_url.reset();
        index_is_default = false;
    };
    for (const auto& raw : [&] {
             std::vector<std::string> lines;
             for (std::size_t at = 0; at <= toml.size();) {
                 const auto nl = toml.find('\n', at);
                 lines.push_back(toml.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
                 if (nl == std::string::npos) break;
                 at = nl + 1;
             }
             return lines;
         }()) {
        const std::string line = unquoted(raw);
        if (line.starts_with("[")) {
            end_index();
            std::string name = line;
            while (!name.empty() && (name.front() == '[' || name.back() == ']')) {
                if (name.front() == '[') name.erase(0, 1);
                if (!name.empty() && name.back() == ']') name.pop_back();
            }
            if (pyproject) {
                section = name == "tool.uv" ? "" : name.starts_with("tool.uv.") ? name.substr(8) : "-";
            } else {
                section = name;
            }
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos || line.starts_with("#")) continue;
        const std::string key = unquoted(line.substr(0, eq));
        const std::string value = unquoted(line.substr(eq + 1));
        if (section == "index") {
            if (key == "url") index_url = value;
            if (key == "default") index_is_default = value == "true";
        } else if (section == "" || section == "pip") {
            if (key == "offline") out.offline = value == "true";
            if (key == "no-index") out.no_index = value == "true";
            if (key == "index-url") out.index_url = value;
            if (key == "python-install-mirror") out.python_install_mirror = value;
            if (key == "extra-index-url") {
                for (const auto& url : quoted(value)) out.extra_indexes.push_back(url);
            }
        }
    }
    end_index();
    return out;
}

// The files uv reads, nearest first.
std::vector<FileSettings> configuration() {
    std::vector<FileSettings> files;
    if (const auto explicit_file = env(L"UV_CONFIG_FILE")) {
        files.push_back(read_settings(read_text(*explicit_file), explicit_file->ends_with(L"pyproject.toml")));
        return files;
    }
    if (truthy(env(L"UV_NO_CONFIG"))) return files;
    std::wstring dir(32768, L'\0');
    dir.resize(GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data()));
    while (!dir.empty() && dir.back() == L'\\') dir.pop_back();
    for (;;) {
        if (exists(dir + L"\\uv.toml")) {
            files.push_back(read_settings(read_text(dir + L"\\uv.toml"), false));
            break;
        }
        const std::string pyproject = read_text(dir + L"\\pyproject.toml");
        if (pyproject.find("[tool.uv") != std::string::npos) {
            files.push_back(read_settings(pyproject, true));
            break;
        }
        const auto cut = dir.find_last_of(L'\\');
        if (cut == std::wstring::npos) break;
        dir.resize(cut);
    }
    if (const auto appdata = env(L"APPDATA")) files.push_back(read_settings(read_text(*appdata + L"\\uv\\uv.toml"), false));
    if (const auto drive = env(L"SYSTEMDRIVE")) {
        files.push_back(read_settings(read_text(*drive + L"\\ProgramData\\uv\\uv.toml"), false));
    }
    return files;
}

// What this call goes by: the variables first, then the nearest file that sets each setting.
struct Effective {
    bool offline = false;
    bool no_index = false;
    std::wstring default_index;
    std::vector<std::wstring> extra_indexes;
    std::wstring python_mirror;
};

// The nearest file's value of a setting.
template <class T>
std::optional<T> nearest(const std::vector<FileSettings>& files, std::optional<T> FileSettings::*field) {
    for (const auto& f : files) {
        if (f.*field) return f.*field;
    }
    return std::nullopt;
}

Effective effective_settings() {
    const auto files = configuration();
    const auto first = [&files](auto field) { return nearest(files, field); };
    Effective out;
    out.offline = truthy(env(L"UV_OFFLINE")) || first(&FileSettings::offline).value_or(false);
    out.no_index = first(&FileSettings::no_index).value_or(false);
    const auto words = [](const std::wstring& text) {
        std::vector<std::wstring> list;
        for (std::size_t at = 0; at < text.size();) {
            const auto space = text.find(L' ', at);
            if (space != at) list.push_back(text.substr(at, space == std::wstring::npos ? std::wstring::npos : space - at));
            if (space == std::wstring::npos) break;
            at = space + 1;
        }
        return list;
    };
    for (const wchar_t* name : {L"UV_INDEX", L"UV_EXTRA_INDEX_URL"}) {
        for (auto& url : words(env(name).value_or(L""))) out.extra_indexes.push_back(std::move(url));
    }
    for (const auto& f : files) {
        for (const auto& url : f.extra_indexes) out.extra_indexes.push_back(vm::to_utf16(url));
    }
    out.default_index = env(L"UV_DEFAULT_INDEX").value_or(env(L"UV_INDEX_URL").value_or(vm::to_utf16(first(&FileSettings::index_url).value_or(""))));
    out.python_mirror = env(L"UV_PYTHON_INSTALL_MIRROR").value_or(vm::to_utf16(first(&FileSettings::python_install_mirror).value_or("")));
    return out;
}

// A URL as uv shows it in a message: the password masked.
std::string shown_url(const std::wstring& url) {
    std::string text = vm::to_utf8(url);
    const auto scheme = text.find("://");
    const auto at = text.find('@');
    if (scheme == std::string::npos || at == std::string::npos || text.find('/', scheme + 3) < at) return text;
    const auto colon = text.find(':', scheme + 3);
    if (colon < at) text.replace(colon + 1, at - colon - 1, "****");
    return text;
}

bool cut_at(const wchar_t* point) { return env(L"FAKE_UV_CUT").value_or(L"") == point; }

// The process that started this one.
DWORD parent_id() { return vm::test::parent_process(GetCurrentProcessId()); }

// FAKE_UV_CATCH_CTRL_C: the code to exit with on Ctrl+C or Ctrl+Break.
UINT interrupt_exit_code = 0;

BOOL WINAPI exit_on_interrupt(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    ExitProcess(interrupt_exit_code);
}

[[noreturn]] void catch_interrupt(const std::wstring& code) {
    interrupt_exit_code = static_cast<UINT>(std::wcstoul(code.c_str(), nullptr, 0));
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(exit_on_interrupt, TRUE);
    write_text(env(L"FAKE_UV_PID_FILE").value_or(L"uv.pid"), std::to_string(GetCurrentProcessId()));
    Sleep(60000);
    ExitProcess(1);
}

// Ends the launcher at once, then this process: the start is cut short right here.
[[noreturn]] void cut_short() {
    if (HANDLE parent = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, parent_id())) {
        TerminateProcess(parent, 1);
        WaitForSingleObject(parent, 10000);
        CloseHandle(parent);
    }
    ExitProcess(1);
}

int python_install(const std::vector<std::wstring>& args) {
    if (args.size() < 3) return 2;
    const std::string request = vm::to_utf8(args[2]);
    const std::string release = resolve_release(request);
    if (release.empty()) {
        say("error: No download found for request: cpython-" + request + "-windows-x86_64-none");
        return 2;
    }
    const Download build = windows_build(release);
    const auto dir = env(L"UV_PYTHON_INSTALL_DIR");
    if (!dir || dir->empty()) return 2;
    const std::wstring folder = vm::to_utf16(build.key);
    const std::wstring target = *dir + L"\\" + folder;
    if (exists(target + L"\\python.exe")) {
        say("Python " + request + " is already installed");
        return 0;
    }
    const Effective settings = effective_settings();
    if (settings.offline && !settings.python_mirror.starts_with(L"file:")) {
        say("error: Failed to download " + build.key + ": network connectivity is disabled");
        return 1;
    }
    if (!mirror_has_build(settings.python_mirror, build)) {
        say("error: Failed to download " + build.key + " from " + shown_url(settings.python_mirror));
        return 1;
    }
    make_dirs(*dir + L"\\.temp");
    write_text(*dir + L"\\.lock", "");
    write_text(*dir + L"\\.gitignore", "*");
    // Like uv: unpacked in .temp, then moved into place whole.
    const std::wstring unpacked = *dir + L"\\.temp\\" + folder;
    make_dirs(unpacked);
    if (!write_resource(kPythonResource, unpacked + L"\\python.exe")) return 2;
    if (cut_at(L"python")) cut_short();
    if (!write_resource(kPythonwResource, unpacked + L"\\pythonw.exe")) return 2;
    if (!MoveFileExW(unpacked.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 2;
    say("Installed Python " + release + " in 0.01s");
    return 0;
}

int venv(const std::vector<std::wstring>& args) {
    std::wstring python, dir;
    bool allow_existing = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == L"--python" && i + 1 < args.size()) {
            python = args[++i];
        } else if (args[i] == L"--allow-existing" || args[i] == L"--clear") {
            allow_existing = true;
        } else if (!args[i].starts_with(L"-")) {
            dir = args[i];
        }
    }
    if (python.empty() || dir.empty() || !exists(python)) {
        say("error: No interpreter found");
        return 2;
    }
    if (exists(dir) && !is_empty_dir(dir) && !allow_existing) {
        say("error: A directory already exists at the target location");
        return 2;
    }
    const std::wstring home = folder_of(python);
    make_dirs(dir + L"\\Scripts");
    make_dirs(dir + L"\\Lib\\site-packages");
    if (!CopyFileW(python.c_str(), (dir + L"\\Scripts\\python.exe").c_str(), FALSE)) return 2;
    if (cut_at(L"venv")) cut_short();
    CopyFileW((home + L"\\pythonw.exe").c_str(), (dir + L"\\Scripts\\pythonw.exe").c_str(), FALSE);
    // The interpreter's version, as uv reads it from the interpreter itself.
    std::string version = release_of_folder(home);
    if (version.empty()) version = "3.13.14";
    write_text(dir + L"\\pyvenv.cfg", "home = " + vm::to_utf8(home) + "\nimplementation = CPython\nuv = " FAKE_UV_RELEASE
                                          "\nversion_info = " + version + "\ninclude-system-site-packages = false\n");
    say("Creating virtual environment at: " + vm::to_utf8(dir));
    return 0;
}

// The text after "key =" in [table], with the lines that follow while an array is open;
// empty when the key is not there.
std::string toml_value(const std::string& toml, const std::string& table, const std::string& key) {
    bool in_table = false;
    std::string value;
    for (std::size_t start = 0; start < toml.size();) {
        std::size_t end = toml.find('\n', start);
        if (end == std::string::npos) end = toml.size();
        std::string line = toml.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!value.empty()) {
            value += line;
        } else if (line.starts_with("[")) {
            in_table = line == "[" + table + "]";
        } else if (const auto eq = line.find('='); in_table && eq != std::string::npos && line.substr(0, line.find_first_of(" =")) == key) {
            value = line.substr(eq + 1) + " ";
        }
        if (!value.empty() && (value.find('[') == std::string::npos || value.find(']') != std::string::npos)) return value;
    }
    return value;
}

// The quoted strings of a value, in order.
std::vector<std::string> quoted(const std::string& value) {
    std::vector<std::string> strings;
    for (std::size_t open = value.find('"'); open != std::string::npos; open = value.find('"', open + 1)) {
        const auto close = value.find('"', open + 1);
        if (close == std::string::npos) break;
        strings.push_back(value.substr(open + 1, close - open - 1));
        open = close;
    }
    return strings;
}

// The value of `key = "..."` inside the [project] table, or empty.
std::string project_field(const std::string& toml, const std::string& key) {
    const auto strings = quoted(toml_value(toml, "project", key));
    return strings.empty() ? std::string() : strings.front();
}

// The strings of `key = [...]` in `table` (the array may span lines), in order.
std::vector<std::string> toml_array(const std::string& toml, const std::string& table, const std::string& key) {
    return quoted(toml_value(toml, table, key));
}

// The name a requirement such as "vellum-colors>=1.0" asks for.
std::string requirement_name(const std::string& requirement) {
    std::size_t end = 0;
    while (end < requirement.size() && (std::isalnum(static_cast<unsigned char>(requirement[end])) || requirement[end] == '-' ||
                                        requirement[end] == '_' || requirement[end] == '.')) {
        ++end;
    }
    return normalized_name(requirement.substr(0, end));
}

// The wheel in `folder` for the distribution `name` that CPython `python_tag` ("cp313") on
// win_amd64 can take.
std::optional<std::string> wheel_for(const std::wstring& folder, const std::string& name, const std::string& python_tag) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*.whl").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::string> found;
    do {
        const std::string file = vm::to_utf8(data.cFileName);
        std::string wheel_name;
        if (fake_uv::wheel_fit(file, python_tag, &wheel_name) > 0 && normalized_name(wheel_name) == name) found = file;
    } while (!found && FindNextFileW(find, &data));
    FindClose(find);
    return found;
}

// --no-build-isolation: the build backend must be in the environment already (from a lock).
std::optional<std::string> missing_backend(const std::string& toml, const std::wstring& python) {
    std::vector<std::string> backend = toml_array(toml, "build-system", "requires");
    if (backend.empty()) backend.push_back("setuptools");
    const auto installed = fake_uv::locked_names(folder_of(folder_of(python)));
    for (const auto& requirement : backend) {
        if (std::find(installed.begin(), installed.end(), requirement_name(requirement)) == installed.end()) {
            return requirement_name(requirement);
        }
    }
    return std::nullopt;
}

int pip_install(const std::vector<std::wstring>& args) {
    std::wstring python, dir, find_links;
    bool offline = false, no_index = false, no_build_isolation = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == L"--no-build-isolation") {
            no_build_isolation = true;
        } else if (args[i] == L"--python" && i + 1 < args.size()) {
            python = args[++i];
        } else if (args[i] == L"--find-links" && i + 1 < args.size()) {
            find_links = args[++i];
        } else if (args[i] == L"--offline") {
            offline = true;
        } else if (args[i] == L"--no-index") {
            no_index = true;
        } else if (!args[i].starts_with(L"-")) {
            dir = args[i];
        }
    }
    if (python.empty() || !exists(python)) {
        say("error: No virtual environment found");
        return 2;
    }
    const std::string toml = dir.empty() ? std::string() : read_text(dir + L"\\pyproject.toml");
    if (toml.empty() || project_field(toml, "name").empty()) {
        say("error: " + vm::to_utf8(dir) + " does not appear to be a Python project");
        return 2;
    }
    std::vector<std::string> wheels;
    // The environment's CPython, from its pyvenv.cfg: "cp" and its major and minor version.
    const std::wstring environment = folder_of(folder_of(python));
    std::string python_tag = "cp313";
    const std::string config = read_text(environment + L"\\pyvenv.cfg");
    if (const auto at = config.find("version_info = 3."); at != std::string::npos) {
        const auto minor = config.substr(at + 17, config.find_first_not_of("0123456789", at + 17) - at - 17);
        python_tag = "cp3" + minor;
    }
    if (no_build_isolation) {
        if (const auto missing = missing_backend(toml, python)) {
            fake_uv::write_stderr("error: Failed to build `" + project_field(toml, "name") + " @ file:///" + vm::to_utf8(dir) +
                                  "`\n  Caused by: The build backend returned an error\nModuleNotFoundError: No module named '" +
                                  *missing + "'\n");
            return 1;
        }
    } else if (offline || no_index) {
        // Nothing but the wheels at hand: the app's own requirements and its build backend's.
        std::vector<std::string> wanted = toml_array(toml, "project", "dependencies");
        for (auto& backend : toml_array(toml, "build-system", "requires")) wanted.push_back(std::move(backend));
        for (const auto& requirement : wanted) {
            const auto wheel = find_links.empty() ? std::nullopt : wheel_for(find_links, requirement_name(requirement), python_tag);
            if (!wheel) {
                say("error: Because " + requirement_name(requirement) + " was not found in the provided package locations, "
                    "the requirements are unsatisfiable");
                return 1;
            }
            wheels.push_back(*wheel);
        }
    } else {
        const Effective settings = effective_settings();
        if (settings.offline || settings.no_index) {
            say("error: Because the app's requirements are not available offline, the requirements are unsatisfiable");
            return 2;
        }
        // Every index is asked, the extra ones first.
        std::vector<std::wstring> indexes = settings.extra_indexes;
        indexes.push_back(settings.default_index);
        for (const auto& index : indexes) {
            if (!alive(index)) {
                say("error: Failed to fetch: `" + shown_url(index) + "`");
                return 2;
            }
        }
    }
    if (cut_at(L"pip")) cut_short();
    const std::wstring venv_dir = folder_of(folder_of(python));
    const std::string name = project_field(toml, "name");
    make_dirs(venv_dir + L"\\Lib\\site-packages");
    std::string record = "{\"name\":";
    vm::test::append_json_string(record, name);
    record += ",\"source\":";
    vm::test::append_json_string(record, vm::to_utf8(dir));
    record += ",\"wheels\":[";
    for (std::size_t i = 0; i < wheels.size(); ++i) {
        if (i > 0) record += ',';
        vm::test::append_json_string(record, wheels[i]);
    }
    record += "]}\n";
    write_text(venv_dir + L"\\Lib\\site-packages\\" + vm::to_utf16(name) + L".installed", record);
    if (cut_at(L"pip-done")) cut_short();
    say("Installed 1 package");
    return 0;
}

// "python list 3.X[.Y] --only-downloads --all-platforms --output-format json": the built-in
// list, for the release the request resolves to.
int python_list(const std::vector<std::wstring>& args) {
    const auto has = [&args](const wchar_t* flag) { return std::find(args.begin(), args.end(), flag) != args.end(); };
    if (args.size() < 3 || !has(L"--only-downloads") || !has(L"--all-platforms") || !has(L"--output-format") || !has(L"json")) {
        return 2;
    }
    const std::string release = resolve_release(vm::to_utf8(args[2]));
    std::string out = "[";
    const std::string minor = release.substr(release.find('.') + 1, release.rfind('.') - release.find('.') - 1);
    const std::string patch = release.substr(release.rfind('.') + 1);
    for (const auto& d : release.empty() ? std::vector<Download>{} : downloads_of(release)) {
        if (out.size() > 1) out += ',';
        out += "{\"key\":\"" + d.key + "\",\"version\":\"" + release + "\",\"version_parts\":{\"major\":3,\"minor\":" + minor +
               ",\"patch\":" + patch + "},\"path\":null,\"symlink\":null,\"url\":\"" + kBuildsUpstream + "/" + kBuildTag + "/" + d.file +
               "\",\"os\":\"" + d.os + "\",\"variant\":\"" + d.variant + "\",\"implementation\":\"cpython\",\"arch\":\"" + d.arch +
               "\",\"libc\":\"" + d.libc + "\"}";
    }
    out += "]\n";
    DWORD put = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &put, nullptr);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    log_call(argc, argv);
    std::vector<std::wstring> args(argv + 1, argv + argc);
    std::wstring command;
    if (args.size() >= 2 && args[0] == L"python" && args[1] == L"install") command = L"python";
    if (args.size() >= 2 && args[0] == L"python" && args[1] == L"list") return python_list(args);
    if (!args.empty() && args[0] == L"venv") command = L"venv";
    if (args.size() >= 2 && args[0] == L"pip" && args[1] == L"install") command = L"pip";
    if (args.size() >= 2 && args[0] == L"pip" && args[1] == L"sync") command = L"sync";
    if (command.empty()) return 2;
    if (const auto slow = env(L"FAKE_UV_SLOW")) Sleep(static_cast<DWORD>(std::wcstoul(slow->c_str(), nullptr, 10)));
    if (env(L"FAKE_UV_HANG").value_or(L"") == command) {
        write_text(env(L"FAKE_UV_PID_FILE").value_or(L"uv.pid"), std::to_string(GetCurrentProcessId()));
        for (;;) Sleep(1000);
    }
    if (const auto rule = env(L"FAKE_UV_CATCH_CTRL_C"); rule && rule->starts_with(command + L"=")) {
        catch_interrupt(rule->substr(command.size() + 1));
    }
    // ExitProcess keeps all 32 bits of a forced code.
    if (const auto forced = forced_outcome(command)) {
        if (*forced == -2) {
            for (std::size_t i = 0; i + 1 < args.size(); ++i) {
                if (args[i] == L"--python") DeleteFileW(args[i + 1].c_str());
            }
        }
        ExitProcess(*forced < 0 ? 0u : static_cast<UINT>(*forced));
    }
    if (command == L"python") return python_install(args);
    if (command == L"venv") return venv(args);
    if (command == L"sync") return fake_uv::pip_sync(args);
    return pip_install(args);
}
