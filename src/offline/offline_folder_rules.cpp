#include "offline/offline_folder_rules.h"

#include "base/path_form.h"
#include "base/text.h"

namespace vm {
namespace {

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

// The server of a UNC path becomes the URL's host. A file URL's host "localhost" means no
// host at all to a URL reader (uv's among them), which would lose the share: that server
// is named by its address instead. `rest` is "\share\...", and a share must be named.
std::optional<std::string> share_url(std::wstring_view server, std::wstring_view rest) {
    if (server.empty() || rest.size() <= 1) return std::nullopt;
    std::wstring upper(server);
    for (auto& c : upper) c = ascii_upper(c);
    if (upper == L"LOCALHOST") return with_path("file://127.0.0.1", rest);
    return with_path(with_path("file://", server), rest);
}

}  // namespace

std::optional<std::string> file_url(std::wstring_view folder) {
    if (!is_valid_utf16(folder)) return std::nullopt;
    // "\\?\" and "\\.\" only switch off the system's parsing of what follows.
    const PathForm form = read_path_form(folder);
    if (form.root == PathRoot::Share) return share_url(form.server, form.rest);
    if (form.root != PathRoot::Drive) return std::nullopt;
    // The drive letter and its colon stay as they are.
    std::string url = "file:///";
    url += static_cast<char>(form.drive);
    url += ':';
    return with_path(std::move(url), form.rest);
}

std::string offline_attempt_text(std::string_view action, std::string_view folder) {
    return fill("使用离线目录 {} {} ...", {folder, action});
}

std::string offline_exit_text(std::string_view action, std::uint32_t exit_code, std::string_view folder) {
    return fill("{}失败（离线目录 {}，退出码 {}），改用网络 ...", {action, folder, signed_code(exit_code)});
}

std::string offline_failure_text(std::string_view action, std::string_view reason, std::string_view folder) {
    return fill("{}失败（离线目录 {}），改用网络: {}", {action, folder, reason});
}

}  // namespace vm
