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
// A host outside ASCII is no host uv reads back: its URL reader turns it into an IDNA name
// ("xn--..."), which is another server; nor is one with a byte that a host cannot hold.
std::optional<std::string> share_url(std::wstring_view server, std::wstring_view rest) {
    if (server.empty() || rest.size() <= 1) return std::nullopt;
    for (const wchar_t c : server) {
        if (c > 0x7F || !(unreserved(static_cast<unsigned char>(c)))) return std::nullopt;
    }
    std::wstring upper(server);
    for (auto& c : upper) c = ascii_upper(c);
    if (upper == L"LOCALHOST") return with_path("file://127.0.0.1", rest);
    return with_path(with_path("file://", server), rest);
}

// Whether the system's parsing of the plain form, which is what uv reads a file URL back
// into, keeps every component of `path` as it is: it drops a dot or a space that ends a
// component, and resolves "." and "..". A verbatim path may hold such names; no URL names
// them.
bool plain_form_keeps(std::wstring_view path) {
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(L'\\', start);
        if (end == std::wstring_view::npos) end = path.size();
        const std::wstring_view component = path.substr(start, end - start);
        if (!component.empty() && (component.back() == L'.' || component.back() == L' ')) return false;
        if (component.find(L'/') != std::wstring_view::npos) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::optional<std::string> file_url(std::wstring_view folder) {
    if (!is_valid_utf16(folder)) return std::nullopt;
    // "\\?\" and "\\.\" only switch off the system's parsing of what follows.
    const PathForm form = read_path_form(folder);
    if (form.prefix != PathPrefix::None && !plain_form_keeps(form.rest)) return std::nullopt;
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

std::string offline_unreachable_text(std::string_view part, std::string_view shown_path, std::string_view folder) {
    return fill("离线目录 {} 的 {} 不能交给 uv（uv 会把 {} 读成另一个位置），改用网络 ...", {folder, part, shown_path});
}

}  // namespace vm
