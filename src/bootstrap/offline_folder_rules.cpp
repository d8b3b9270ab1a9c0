#include "bootstrap/offline_folder_rules.h"

#include "base/text.h"

namespace vm {
namespace {

bool is_ascii_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
           c == '~';
}

// `path` after `url`, with "/" for each backslash and every other byte outside the
// unreserved set percent-encoded; no separator at the end.
std::string with_path(std::string url, std::wstring_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const unsigned char c : to_utf8(path)) {
        if (c == '\\') {
            url += '/';
        } else if (unreserved(c)) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 0xF];
        }
    }
    while (url.ends_with('/')) url.pop_back();
    return url;
}

// "D:" or "D:\...": a drive's absolute path.
bool is_drive_path(std::wstring_view path) {
    return path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == L':' && (path.size() == 2 || path[2] == L'\\');
}

// "server\share..." of a UNC path: the server becomes the URL's host. A file URL's host
// "localhost" means no host at all to a URL reader (uv's among them), which would lose the
// share: that server is named by its address instead.
std::optional<std::string> share_url(std::wstring_view rest) {
    const auto server_end = rest.find(L'\\');
    if (server_end == 0 || server_end == std::wstring_view::npos || server_end + 1 == rest.size()) return std::nullopt;
    std::wstring server(rest.substr(0, server_end));
    for (auto& c : server) c = ascii_upper(c);
    if (server == L"LOCALHOST") return with_path("file://127.0.0.1", rest.substr(server_end));
    return with_path("file://", rest);
}

}  // namespace

std::optional<std::string> file_url(std::wstring_view folder) {
    if (!is_valid_utf16(folder)) return std::nullopt;
    // "\\?\" and "\\.\" only switch off the system's parsing of what follows.
    const bool verbatim = folder.starts_with(L"\\\\?\\") || folder.starts_with(L"\\\\.\\");
    if (verbatim) {
        folder.remove_prefix(4);
        if (folder.size() >= 4 && ascii_upper(folder[0]) == L'U' && ascii_upper(folder[1]) == L'N' &&
            ascii_upper(folder[2]) == L'C' && folder[3] == L'\\') {
            return share_url(folder.substr(4));
        }
    } else if (folder.starts_with(L"\\\\")) {
        return share_url(folder.substr(2));
    }
    if (!is_drive_path(folder)) return std::nullopt;
    // The drive letter and its colon stay as they are.
    std::string url = "file:///";
    url += static_cast<char>(folder[0]);
    url += ':';
    return with_path(std::move(url), folder.substr(2));
}

std::string offline_attempt_text(std::string_view action) {
    return fill("使用离线目录 {} {} ...", {kOfflineFolderShown, action});
}

std::string offline_exit_text(std::string_view action, std::uint32_t exit_code) {
    return fill("{}失败（离线目录 {}，退出码 {}），改用网络 ...", {action, kOfflineFolderShown, signed_code(exit_code)});
}

std::string offline_failure_text(std::string_view action, std::string_view reason) {
    return fill("{}失败（离线目录 {}），改用网络: {}", {action, kOfflineFolderShown, reason});
}

}  // namespace vm
