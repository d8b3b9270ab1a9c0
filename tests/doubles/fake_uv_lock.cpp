/*
 * Installs the packages of a PEP 751 lock into a virtual environment, with the messages and exit
 * codes uv's `pip sync` gives. pip_sync parses the lock with read_lock and keeps the packages
 * whose markers MarkerReader accepts against fixed CPython 3.13 Windows values. It picks the
 * best-fitting wheel of each, then reads or downloads every file and checks its SHA-256 before
 * anything in site-packages changes. Only after all files pass does it delete stale records and
 * write one JSON `.locked` record per chosen package, which locked_names lists back.
 * listed_windows_build reads a build's url and hash from a JSON listing, and host_as_uv_reads_it
 * lowercases hosts and Punycode-encodes them label by label.
 */
#include "doubles/fake_uv_lock.h"

#include <windows.h>
#include <bcrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cwctype>
#include <map>
#include <set>

#include "base/text.h"
#include "doubles/fake_uv_common.h"
#include "support/json_lines.h"

namespace fake_uv {
namespace {

// uv prints what it refuses whatever its verbosity.
void error_lines(const std::string& text) { write_stderr(text + "\n"); }

// Hashes through Windows CNG in 1 MiB slices, since BCryptHashData takes a ULONG length. Any
// failing step yields nothing; otherwise the 32-byte digest comes out as 64 lowercase hex digits,
// high nibble first, so byte 0xA7 gives "a7".
std::optional<std::string> sha256_hex(const std::string& bytes) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) return std::nullopt;
    BCRYPT_HASH_HANDLE hash = nullptr;
    unsigned char digest[32];
    bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
    for (std::size_t at = 0; ok && at < bytes.size(); at += 1 << 20) {
        const auto piece = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - at, 1 << 20));
        ok = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + at)), piece, 0) == 0;
    }
    ok = ok && BCryptFinishHash(hash, digest, sizeof digest, 0) == 0;
    // The hash handle is destroyed only if creation set it, but the provider, opened by then, is
    // always closed.
    if (hash != nullptr) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!ok) return std::nullopt;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char b : digest) {
        hex += kHex[b >> 4];
        hex += kHex[b & 0xF];
    }
    return hex;
}

// The body of an HTTPS GET, following redirects; nothing when it does not arrive whole.
std::optional<std::string> https_get(const std::wstring& url) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    // Lengths of -1 make WinHttpCrackUrl return pointers into `url` plus lengths rather than
    // copies, so host and path are built below from pointer and length pairs.
    parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    // Only https URLs pass; http or a URL that cannot be split gives nothing.
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts) || parts.nScheme != INTERNET_SCHEME_HTTPS) return std::nullopt;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    // The query part (extra info) stays on the path, so a URL with `?...` asks the server for the
    // same resource.
    const std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                              std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    std::optional<std::string> body;
    // No proxy is used. Each handle opens only if the one before it did, so a failure leaves the
    // later ones null, and the cleanup loop closes just what exists.
    HINTERNET session = WinHttpOpen(L"uv/0.11.28", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
    HINTERNET connection = session ? WinHttpConnect(session, host.c_str(), parts.nPort, 0) : nullptr;
    HINTERNET request = connection ? WinHttpOpenRequest(connection, L"GET", path.c_str(), nullptr, nullptr, nullptr,
                                                         WINHTTP_FLAG_SECURE)
                                   : nullptr;
    // Timeouts in milliseconds: 5 s to resolve, 5 s to connect, 10 s to send, 30 s per receive.
    if (request != nullptr) WinHttpSetTimeouts(request, 5000, 5000, 10000, 30000);
    // WinHTTP follows redirects by default, so the status read below is that of the final
    // response.
    if (request != nullptr && WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0) && WinHttpReceiveResponse(request, nullptr)) {
        DWORD status = 0;
        DWORD size = sizeof status;
        WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &status, &size, nullptr);
        // Any status but 200 yields nothing, including a failed header query that leaves status at
        // 0.
        if (status == 200) {
            std::string bytes;
            char buffer[65536];
            DWORD got = 0;
            // Reading stops at a zero-byte read (end of body) or a failed read. A failed read
            // discards the partial body, so a cut-off download never reaches hashing.
            bool ok = true;
            while ((ok = WinHttpReadData(request, buffer, sizeof buffer, &got) != 0) && got > 0) bytes.append(buffer, got);
            if (ok) body = std::move(bytes);
        }
    }
    // Handles are closed in reverse order of opening: request, then connection, then session.
    for (HINTERNET h : {request, connection, session}) {
        if (h != nullptr) WinHttpCloseHandle(h);
    }
    return body;
}

// --- the lock -----------------------------------------------------------------------------

struct Wheel {
    std::string file;  // the wheel's file name
    // The remote location, fetched over HTTPS when `path` is empty.
    std::string url;
    std::string path;
    // Expected lowercase hex digest. When empty the file is accepted unchecked, unless
    // --require-hashes rejects it.
    std::string sha256;
};

// One [[packages]] entry. An empty `marker` means it always applies, and `has_directory` lets a
// package with no fitting wheel pass selection.
struct Package {
    std::string name;
    std::string version;
    std::string marker;
    std::vector<Wheel> wheels;
    bool has_directory = false;
};

// The string value that starts at `at` (a basic "..." or a literal '...' string).
std::optional<std::string> string_at(const std::string& text, std::size_t at) {
    while (at < text.size() && text[at] == ' ') ++at;
    // Leading spaces are skipped but tabs are not. A value that is not a quoted string, such as a
    // number or an array, gives nothing.
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return std::nullopt;
    const char quote = text[at];
    std::string value;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == quote) return value;
        // Only basic strings take escapes, and an escape keeps just the next character as written:
        // `\"` yields a quote and `\n` yields the letter n.
        if (quote == '"' && text[i] == '\\' && i + 1 < text.size()) {
            value += text[++i];
        } else {
            value += text[i];
        }
    }
    // An unterminated string gives nothing.
    return std::nullopt;
}

// The value of `key = "..."` inside `text` (an inline table or a line).
std::string field(const std::string& text, const std::string& key) {
    // Every occurrence of `key` is tried in turn, so a match inside a longer key such as
    // "filename" is skipped by the start check instead of ending the search.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        // A key counts only at the start of the text or after a space, `{` or `,`, the places a
        // key can begin in an inline table.
        const bool starts = at == 0 || text[at - 1] == ' ' || text[at - 1] == '{' || text[at - 1] == ',';
        std::size_t eq = at + key.size();
        while (eq < text.size() && text[eq] == ' ') ++eq;
        if (!starts || eq >= text.size() || text[eq] != '=') continue;
        // If no string follows the `=`, later occurrences are tried. When none is found the result
        // is an empty string.
        if (auto value = string_at(text, eq + 1)) return *value;
    }
    return {};
}

// The top-level { ... } tables of an inline array.
std::vector<std::string> inline_tables(const std::string& array) {
    std::vector<std::string> tables;
    int depth = 0;
    std::size_t start = 0;
    char quote = 0;
    // Walks the text once, skipping quoted parts, so a `}` inside a string closes nothing. Because
    // of the depth counter, `{ hashes = { sha256 = "..." } }` comes out as one outer table, not
    // its inner one.
    for (std::size_t i = 0; i < array.size(); ++i) {
        const char c = array[i];
        if (quote != 0) {
            // In a basic string a backslash skips the next character, so an escaped quote does not
            // end the string.
            if (c == '\\' && quote == '"') {
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '{') {
            if (depth++ == 0) start = i;
        } else if (c == '}' && depth > 0 && --depth == 0) {
            tables.push_back(array.substr(start, i - start + 1));
        }
    }
    return tables;
}

// Brackets still open in `line`, outside strings.
int open_brackets(const std::string& line) {
    // Counts [ and { as +1 and ] and } as -1, ignoring string contents and anything after a `#`.
    // `[ {` gives 2 and `]` gives -1. read_lock adds these line by line until the sum falls to 0
    // or below.
    int open = 0;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != 0) {
            if (c == '\\' && quote == '"') {
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[' || c == '{') {
            ++open;
        } else if (c == ']' || c == '}') {
            --open;
        } else if (c == '#') {
            break;
        }
    }
    return open;
}

// Builds a wheel from one inline table. With no `name`, the file name is the last segment of
// `path`, or else of `url`, after / or \: "dist/a-1.0-py3-none-any.whl" gives
// "a-1.0-py3-none-any.whl". With no separator, npos + 1 wraps to 0 and the whole string is kept.
Wheel wheel_of(const std::string& table) {
    Wheel wheel{field(table, "name"), field(table, "url"), field(table, "path"), field(table, "sha256")};
    if (wheel.file.empty()) {
        const std::string& where = wheel.path.empty() ? wheel.url : wheel.path;
        wheel.file = where.substr(where.find_last_of("/\\") + 1);
    }
    return wheel;
}

// The packages of a PEP 751 lock, in the forms uv and pip write: keys of [[packages]] with
// inline values (arrays may span lines), and [[packages.wheels]] tables. Nothing when it is
// no lock (no lock-version 1, or a line that is no TOML).
std::optional<std::vector<Package>> read_lock(const std::string& text) {
    std::vector<Package> packages;
    bool versioned = false;
    std::string section;
    // A value whose brackets stay open waits here, joined line by line, until they close.
    std::string pending_key, pending_value;
    int pending_open = 0;
    // Applies one key and value to the current section and the last package. Before the first
    // [[packages]], only lock-version counts, and it must be a string starting with "1": "1.0"
    // passes, while "2" and a bare 1 fail.
    auto take = [&](const std::string& key, const std::string& value) {
        if (section.empty() && key == "lock-version") versioned = (string_at(value, 0).value_or("")).starts_with("1");
        // Other keys outside any package, such as top-level fields, have no effect.
        if (packages.empty()) return;
        Package& package = packages.back();
        if (section == "packages") {
            if (key == "name") package.name = string_at(value, 0).value_or("");
            if (key == "version") package.version = string_at(value, 0).value_or("");
            if (key == "marker") package.marker = string_at(value, 0).value_or("");
            // Only the presence of `directory` is noted; its value is not read.
            if (key == "directory") package.has_directory = true;
            // The inline form `wheels = [{ ... }, { ... }]`, in which each table becomes one
            // Wheel.
            if (key == "wheels") {
                for (const auto& table : inline_tables(value)) package.wheels.push_back(wheel_of(table));
            }
        } else if (section == "packages.wheels" && !package.wheels.empty()) {
            // Under [[packages.wheels]], keys fill the wheel just appended. `hashes = { sha256 =
            // "..." }` is read with field.
            Wheel& wheel = package.wheels.back();
            if (key == "name") wheel.file = string_at(value, 0).value_or("");
            if (key == "url") wheel.url = string_at(value, 0).value_or("");
            if (key == "path") wheel.path = string_at(value, 0).value_or("");
            if (key == "hashes") wheel.sha256 = field(value, "sha256");
            // While no name has been given, a url or path line rebuilds the wheel through wheel_of
            // from that one key, so its file name comes from the last path segment.
            if (wheel.file.empty() && (key == "url" || key == "path")) wheel = wheel_of("{ " + key + " = " + value + " }");
        } else if (section == "packages.wheels.hashes" && !package.wheels.empty() && key == "sha256") {
            package.wheels.back().sha256 = string_at(value, 0).value_or("");
        }
    };
    // Splits on \n and trims trailing \r, spaces and tabs, so CRLF files read the same as LF ones.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        // A continuation line is appended with its newline, and its bracket balance is added. Once
        // balanced, the joined text is taken as the value of the pending key.
        if (pending_open > 0) {
            pending_value += "\n" + line;
            pending_open += open_brackets(line);
            if (pending_open <= 0) take(pending_key, pending_value);
            continue;
        }
        const auto first = line.find_first_not_of(" \t");
        // Blank lines and whole-line comments are skipped. A trailing # comment after a value
        // stays in the value text, which string_at ignores after the closing quote.
        if (first == std::string::npos || line[first] == '#') continue;
        line = line.substr(first);
        if (line == "[[packages]]") {
            packages.emplace_back();
            section = "packages";
        } else if (line == "[[packages.wheels]]") {
            // A wheels header before any package only switches section; take then ignores its
            // keys, since there is no package yet.
            if (!packages.empty()) packages.back().wheels.emplace_back();
            section = "packages.wheels";
        } else if (line.starts_with("[")) {
            // Any other header names a section: `[packages.wheels.hashes]` gives
            // "packages.wheels.hashes" and `[[packages.sdist]]` gives "packages.sdist", whose keys
            // take ignores. A header not ending in ] makes the whole text no lock.
            if (line.back() != ']') return std::nullopt;
            section = line.substr(line.find_first_not_of('['), line.find(']') - line.find_first_not_of('['));
        } else {
            const auto eq = line.find('=');
            // A line with no `=`, or one starting with `=`, rejects the whole text.
            if (eq == std::string::npos || eq == 0) return std::nullopt;
            std::string key = line.substr(0, eq);
            while (!key.empty() && key.back() == ' ') key.pop_back();
            const std::string value = line.substr(eq + 1);
            // A value that opens more brackets than it closes, such as `wheels = [`, starts a
            // pending multi-line value; any other is taken at once.
            pending_open = open_brackets(value);
            if (pending_open > 0) {
                pending_key = key;
                pending_value = value;
            } else {
                take(key, value);
            }
        }
    }
    // Text that ends inside an open array is no lock either.
    if (!versioned || pending_open > 0) return std::nullopt;
    return packages;
}

// --- markers, as CPython 3.13 on 64-bit Windows evaluates them ----------------------------

const std::map<std::string, std::string>& windows_markers() {
    // Fixed marker values for CPython 3.13.14 on 64-bit Windows. `extras` and `dependency_groups`
    // are empty, so `"x" in extras` is false. MarkerReader::operand keeps names not listed here as
    // literal text.
    static const std::map<std::string, std::string> values = {
        {"sys_platform", "win32"},         {"platform_system", "Windows"}, {"os_name", "nt"},
        {"platform_machine", "AMD64"},     {"python_version", "3.13"},      {"python_full_version", "3.13.14"},
        {"implementation_name", "cpython"}, {"platform_python_implementation", "CPython"},
        {"implementation_version", "3.13.14"}, {"platform_release", "10"}, {"extras", ""}, {"dependency_groups", ""}};
    return values;
}

// Evaluates a marker expression. The constructor splits it into tokens. A quoted string becomes a
// token starting with ' so literals are told apart from names; a run of = ! < > ~ forms one
// operator; letters, digits, _ and . form one word. evaluate then descends recursively, with `or`
// binding looser than `and` and parentheses grouping.
class MarkerReader {
public:
    explicit MarkerReader(const std::string& text) {
        for (std::size_t i = 0; i < text.size();) {
            const char c = text[i];
            if (c == ' ') {
                ++i;
            } else if (c == '(' || c == ')') {
                tokens_.push_back(std::string(1, c));
                ++i;
            } else if (c == '"' || c == '\'') {
                // An unterminated quote takes the rest of the text as the literal.
                const auto close = text.find(c, i + 1);
                tokens_.push_back("'" + text.substr(i + 1, close - i - 1));
                i = close == std::string::npos ? text.size() : close + 1;
            } else if (std::string("=!<>~").find(c) != std::string::npos) {
                std::size_t j = i;
                while (j < text.size() && std::string("=!<>~").find(text[j]) != std::string::npos) ++j;
                tokens_.push_back(text.substr(i, j - i));
                i = j;
            } else {
                std::size_t j = i;
                while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_' || text[j] == '.')) ++j;
                // Any other single character, such as a comma, becomes its own token, so the loop
                // always advances.
                if (j == i) j = i + 1;
                tokens_.push_back(text.substr(i, j - i));
                i = j;
            }
        }
    }

    // An empty marker always applies. Tokens left over after one complete expression are ignored.
    bool evaluate() { return tokens_.empty() || any(); }

private:
    // The right side is always read, because all() is called before `|| value`. This keeps the
    // token position in step; short-circuiting would leave the right operand unread.
    bool any() {
        bool value = all();
        while (peek() == "or") {
            next();
            value = all() || value;
        }
        return value;
    }
    // As in any(), one() runs before `&& value`, so every operand's tokens are consumed.
    bool all() {
        bool value = one();
        while (peek() == "and") {
            next();
            value = one() && value;
        }
        return value;
    }
    // Reads `left op right`, with `not in` joined from two tokens. `(` opens a nested expression,
    // and the second next() consumes its `)`.
    bool one() {
        if (peek() == "(") {
            next();
            const bool value = any();
            next();
            return value;
        }
        // For `python_version >= "3.9"`, left becomes "3.13" and right "3.9". They compare as
        // versions, and 13 > 9 makes the clause true.
        const std::string left = operand(next());
        std::string op = next();
        if (op == "not") op += " " + next();
        const std::string right = operand(next());
        // `in` tests whether left is a substring of right, and an empty left is never in anything.
        // `not in` is the exact negation.
        if (op == "in") return right.find(left) != std::string::npos && !left.empty();
        if (op == "not in") return right.find(left) == std::string::npos || left.empty();
        const int order = compare(left, right);
        if (op == "==" || op == "===") return order == 0;
        if (op == "!=") return order != 0;
        if (op == "<") return order < 0;
        if (op == "<=") return order <= 0;
        if (op == ">") return order > 0;
        if (op == ">=") return order >= 0;
        // An unknown operator makes the clause false.
        return false;
    }
    // A quoted literal loses its leading ' marker, and a known marker name becomes its Windows
    // value; anything else compares as written.
    static std::string operand(const std::string& token) {
        if (token.starts_with("'")) return token.substr(1);
        const auto found = windows_markers().find(token);
        return found == windows_markers().end() ? token : found->second;
    }
    // Dotted numbers compare as versions, anything else as text.
    static int compare(const std::string& a, const std::string& b) {
        const auto numeric = [](const std::string& s) {
            return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; });
        };
        // Only strings made of digits and dots compare numerically. Text such as "win32" compares
        // byte by byte, so case matters.
        if (!numeric(a) || !numeric(b)) return a.compare(b);
        std::size_t i = 0, j = 0;
        // Segments compare as integers, with a missing segment read as 0. "3.13" against "3.9"
        // gives 3 = 3, then 13 > 9, so 1. "3.13" against "3.13.0" is equal.
        while (i < a.size() || j < b.size()) {
            long x = 0, y = 0;
            while (i < a.size() && a[i] != '.') x = x * 10 + (a[i++] - '0');
            while (j < b.size() && b[j] != '.') y = y * 10 + (b[j++] - '0');
            if (x != y) return x < y ? -1 : 1;
            ++i;
            ++j;
        }
        return 0;
    }
    // Past the end both return an empty token, so a truncated marker compares empty operands
    // instead of reading out of range.
    std::string peek() const { return at_ < tokens_.size() ? tokens_[at_] : std::string(); }
    std::string next() { return at_ < tokens_.size() ? tokens_[at_++] : std::string(); }

    std::vector<std::string> tokens_;
    std::size_t at_ = 0;
};

// How well a wheel fits CPython 3.13 on win_amd64: 2 a Windows one, 1 a pure one, 0 none.
int fit(const std::string& file) { return wheel_fit(file, "cp313"); }

// Goes two levels up from the interpreter, then into Lib\site-packages: `C:\v\Scripts\python.exe`
// gives `C:\v\Lib\site-packages`.
std::wstring site_packages(const std::wstring& python) {
    const auto scripts = python.substr(0, python.find_last_of(L"\\/"));
    return scripts.substr(0, scripts.find_last_of(L"\\/")) + L"\\Lib\\site-packages";
}

// Collects names first and deletes them after FindClose, so the directory does not change during
// enumeration. `Foo_Bar.locked` is kept when `foo-bar` is in `keep`. The name must be longer than
// its suffix, so a bare `.locked` is never removed.
void remove_records_except(const std::wstring& site, const std::set<std::string>& keep) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((site + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> gone;
    do {
        const std::wstring name = data.cFileName;
        for (const std::wstring suffix : {L".locked", L".installed"}) {
            if (name.size() > suffix.size() && name.ends_with(suffix) &&
                !keep.contains(normalized_name(vm::to_utf8(name.substr(0, name.size() - suffix.size()))))) {
                gone.push_back(name);
            }
        }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    for (const auto& name : gone) DeleteFileW((site + L"\\" + name).c_str());
}

}  // namespace

// Options are read from index 2 on, unknown ones are ignored, and the last non-option argument is
// the lock path. It exits with 2 for bad input (no interpreter, an unreadable or invalid lock, no
// fitting file, a missing hash) and 1 for a failed fetch or hash check. In both cases
// site-packages is untouched.
int pip_sync(const std::vector<std::wstring>& args) {
    std::wstring python, lock;
    bool require_hashes = false, offline = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == L"--python" && i + 1 < args.size()) {
            python = args[++i];
        } else if (args[i] == L"--require-hashes") {
            require_hashes = true;
        } else if (args[i] == L"--offline") {
            offline = true;
        } else if (!args[i].starts_with(L"-")) {
            lock = args[i];
        }
    }
    // The interpreter file must exist, since the environment is found from its path.
    if (python.empty() || GetFileAttributesW(python.c_str()) == INVALID_FILE_ATTRIBUTES) {
        error_lines("error: No virtual environment found");
        return 2;
    }
    const auto text = read_bytes(lock);
    if (!text) {
        error_lines("error: File not found: `" + vm::to_utf8(lock) + "`");
        return 2;
    }
    // The warning is printed before parsing, so a malformed lock still shows it first.
    error_lines("warning: The `--pylock` setting is experimental and may change without warning. Pass `--preview` to disable "
                "this warning.");
    const auto packages = read_lock(*text);
    if (!packages) {
        error_lines("error: Not a valid `pylock.toml` file: " + vm::to_utf8(lock) + "\n  Caused by: TOML parse error");
        return 2;
    }
    // What applies to this interpreter, and the file of each: all decided before anything is
    // fetched, as uv derives the whole resolution and its hashes first.
    struct Chosen {
        const Package* package;
        const Wheel* wheel;
    };
    std::vector<Chosen> chosen;
    for (const auto& package : *packages) {
        // Packages whose marker is false on this interpreter are left out entirely, before any
        // wheel check.
        if (!MarkerReader(package.marker).evaluate()) continue;
        const Wheel* best = nullptr;
        for (const auto& wheel : package.wheels) {
            // Only a strictly greater fit replaces the choice. Among equal fits the first listed
            // stays, and a fit-0 wheel is never chosen, so a win_amd64 wheel beats a pure one
            // wherever it is listed.
            if (fit(wheel.file) > (best ? fit(best->file) : 0)) best = &wheel;
        }
        // The first package with neither a fitting wheel nor a directory entry stops the whole
        // sync.
        if (best == nullptr && !package.has_directory) {
            error_lines("error: Package `" + package.name +
                        "` can't be installed because it doesn't have a source distribution or wheel for the current platform");
            return 2;
        }
        chosen.push_back({&package, best});
    }
    // Hashes are checked only after every package has a file, so a platform error is reported
    // before a missing-hash error.
    for (const auto& c : chosen) {
        if (require_hashes && (c.wheel == nullptr || c.wheel->sha256.empty())) {
            error_lines("error: In `--require-hashes` mode, all requirements must have a hash, but none were provided for: " +
                        c.package->name);
            return 2;
        }
    }
    // Wheel paths resolve against the lock file's directory.
    const std::wstring lock_dir = lock.substr(0, lock.find_last_of(L"\\/"));
    std::set<std::string> installed;
    for (const auto& c : chosen) {
        const std::string id = c.package->name + "==" + c.package->version;
        std::optional<std::string> bytes;
        // A local path is used instead of the url, so --offline only blocks downloads.
        if (!c.wheel->path.empty()) {
            std::wstring path = vm::to_utf16(c.wheel->path);
            std::replace(path.begin(), path.end(), L'/', L'\\');
            bytes = read_bytes(lock_dir + L"\\" + path);
            if (!bytes) {
                error_lines("error: Failed to read `" + id + "`\n  Caused by: failed to open file `" + c.wheel->path + "`");
                return 1;
            }
        } else if (offline) {
            error_lines("error: Failed to download `" + id +
                        "`\n  Caused by: Network connectivity is disabled, but the requested data wasn't found in the cache "
                        "for: `" + c.wheel->url + "`");
            return 1;
        } else {
            bytes = https_get(vm::to_utf16(c.wheel->url));
            if (!bytes) {
                error_lines("error: Failed to download `" + id + "`\n  Caused by: Request failed after 3 retries");
                return 1;
            }
        }
        // A failed hash computation gives an empty digest, which differs from any expected one.
        const auto actual = sha256_hex(*bytes).value_or("");
        if (!c.wheel->sha256.empty() && actual != c.wheel->sha256) {
            error_lines("  x Failed to download `" + id + "`\n  `-> Hash mismatch for `" + id + "`\n\n      Expected:\n      sha256:" +
                        c.wheel->sha256 + "\n\n      Computed:\n      sha256:" + actual);
            return 1;
        }
        // Normalized names, so records of differently spelled names match what
        // remove_records_except compares.
        installed.insert(normalized_name(c.package->name));
    }
    // Exactly what the lock lists: the rest goes.
    const std::wstring site = site_packages(python);
    // A new environment may lack the directory; if it already exists, nothing changes.
    CreateDirectoryW(site.c_str(), nullptr);
    // Records of any name not installed this time are deleted, `.installed` ones too, so the
    // environment holds exactly the lock's packages.
    remove_records_except(site, installed);
    for (const auto& c : chosen) {
        // One JSON line per package, such as
        // {"name":"Foo","version":"1.0","file":"foo-1.0-py3-none-any.whl"}, in a file named after
        // the normalized name, so `Foo_Bar` and `foo-bar` share one record.
        std::string record = "{\"name\":";
        vm::test::append_json_string(record, c.package->name);
        record += ",\"version\":";
        vm::test::append_json_string(record, c.package->version);
        record += ",\"file\":";
        vm::test::append_json_string(record, c.wheel->file);
        record += "}\n";
        const std::wstring path = site + L"\\" + vm::to_utf16(normalized_name(c.package->name)) + L".locked";
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        // If a record cannot be created, the sync ends with 2 and the records already written
        // stay.
        if (h == INVALID_HANDLE_VALUE) return 2;
        DWORD put = 0;
        WriteFile(h, record.data(), static_cast<DWORD>(record.size()), &put, nullptr);
        CloseHandle(h);
    }
    return 0;
}

// Lists the records in the environment's Lib\site-packages by dropping the 7-character `.locked`
// suffix, which leaves the normalized names pip_sync wrote. A missing directory gives an empty
// list.
std::vector<std::string> locked_names(const std::wstring& venv_dir) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((venv_dir + L"\\Lib\\site-packages\\*.locked").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = data.cFileName;
        names.push_back(vm::to_utf8(name.substr(0, name.size() - 7)));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

std::optional<ListedBuild> listed_windows_build(const std::string& key_name) {
    const auto source = env(L"UV_PYTHON_DOWNLOADS_JSON_URL");
    if (!source) return std::nullopt;
    std::wstring path = *source;
    if (path.starts_with(L"file:///")) {
        path = path.substr(8);
        std::replace(path.begin(), path.end(), L'/', L'\\');
    }
    ListedBuild build;
    const auto text = read_bytes(path);
    if (!text) return build;
    const auto key = text->find("\"" + key_name + "\"");
    if (key == std::string::npos) return build;
    // Searches plain text from just after the key name and takes the quoted string following the
    // next colon. A value that is not a string gives an empty result.
    const auto after = [&](const std::string& name) -> std::string {
        const auto at = text->find("\"" + name + "\"", key + 1);
        if (at == std::string::npos) return {};
        const auto colon = text->find(':', at);
        return colon == std::string::npos ? std::string() : string_at(*text, text->find_first_not_of(" \n\r\t", colon + 1)).value_or("");
    };
    build.url = after("url");
    build.sha256 = after("sha256");
    // The build counts as found only when it has a url.
    build.found = !build.url.empty();
    return build;
}

// Nothing when the file cannot be read or hashing fails.
std::optional<std::string> file_sha256(const std::wstring& path) {
    const auto bytes = read_bytes(path);
    return bytes ? sha256_hex(*bytes) : std::nullopt;
}

// --- hosts --------------------------------------------------------------------------------

namespace {

// RFC 3492, for one label of code points.
std::string punycode(const std::u32string& label) {
    // The standard Punycode parameters. digit maps 0–25 to a–z and 26–35 to 0–9.
    constexpr std::uint32_t kBase = 36, kTmin = 1, kTmax = 26, kSkew = 38, kDamp = 700;
    const auto digit = [](std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); };
    // Bias adaptation: the first call divides delta by kDamp and later calls halve it, then delta
    // grows by delta divided by the number of code points handled so far.
    const auto adapt = [&](std::uint32_t delta, std::uint32_t points, bool first) {
        delta = first ? delta / kDamp : delta / 2;
        delta += delta / points;
        std::uint32_t k = 0;
        while (delta > ((kBase - kTmin) * kTmax) / 2) {
            delta /= kBase - kTmin;
            k += kBase;
        }
        return k + (kBase - kTmin + 1) * delta / (delta + kSkew);
    };
    std::string out;
    // ASCII code points are copied first, in order, followed by a '-' only if there are any, so
    // "bücher" starts "bcher-".
    for (const char32_t c : label) {
        if (c < 0x80) out += static_cast<char>(c);
    }
    const std::uint32_t basic = static_cast<std::uint32_t>(out.size());
    std::uint32_t handled = basic;
    if (basic > 0) out += '-';
    std::uint32_t n = 0x80, delta = 0, bias = 72;
    // Each round finds the smallest code point not yet handled. It advances delta past every
    // insertion position before it, then writes each occurrence as a variable-length base-36
    // number whose thresholds follow the bias; "bücher" ends up as "bcher-kva".
    while (handled < label.size()) {
        std::uint32_t m = 0xFFFFFFFF;
        for (const char32_t c : label) {
            if (c >= n && c < m) m = c;
        }
        delta += (m - n) * (handled + 1);
        n = m;
        for (const char32_t c : label) {
            if (c < n) ++delta;
            if (c != n) continue;
            std::uint32_t q = delta;
            for (std::uint32_t k = kBase;; k += kBase) {
                const std::uint32_t t = k <= bias ? kTmin : (k >= bias + kTmax ? kTmax : k - bias);
                if (q < t) break;
                out += digit(t + (q - t) % (kBase - t));
                q = (q - t) / (kBase - t);
            }
            out += digit(q);
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return out;
}

}  // namespace

// Percent-decodes and lowercases the host, then encodes each non-ASCII dot-separated label as
// `xn--` plus Punycode: "Bücher.Example" gives "xn--bcher-kva.example". ASCII labels are only
// lowercased.
std::string host_as_uv_reads_it(const std::string& host) {
    const std::wstring wide = vm::to_utf16(vm::percent_decoded(host));
    std::string result;
    std::u32string label;
    const auto end_label = [&]() {
        const bool ascii = std::all_of(label.begin(), label.end(), [](char32_t c) { return c < 0x80; });
        if (ascii) {
            for (const char32_t c : label) result += static_cast<char>(std::tolower(static_cast<int>(c)));
        } else {
            result += "xn--" + punycode(label);
        }
        label.clear();
    };
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        // UTF-16 surrogate pairs are joined into one code point, and only code points below
        // U+10000 are lowercased.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        // Only the ASCII '.' splits labels, and an empty label, as with a trailing dot, adds
        // nothing.
        if (c == U'.') {
            end_label();
            result += '.';
        } else {
            label += c < 0x10000 ? static_cast<char32_t>(std::towlower(static_cast<wint_t>(c))) : c;
        }
    }
    end_label();
    return result;
}

}  // namespace fake_uv
