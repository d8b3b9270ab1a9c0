#include "mirrors/edition.h"

#include "launcher/settings.h"

namespace vm {
namespace {

// Length of the White_Space character that `text` starts with, or 0.
std::size_t leading_space(std::string_view text) {
    if (text.empty()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = b(0);
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
    if (c == 0xC2 && text.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (c == 0xE1 && text.size() >= 3 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
    if (c == 0xE2 && text.size() >= 3) {
        const unsigned char x = b(1), y = b(2);
        if (x == 0x80 && ((y >= 0x80 && y <= 0x8A) || y == 0xA8 || y == 0xA9 || y == 0xAF)) return 3;  // U+2000-200A, 2028, 2029, 202F
        if (x == 0x81 && y == 0x9F) return 3;                                                           // U+205F
    }
    if (c == 0xE3 && text.size() >= 3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
    return 0;
}

// Length of the White_Space character that `text` ends with, or 0.
std::size_t trailing_space(std::string_view text) {
    for (std::size_t n : {1u, 2u, 3u}) {
        if (text.size() >= n && leading_space(text.substr(text.size() - n)) == n) return n;
    }
    return 0;
}

std::string upstream(std::string_view path) { return "https://" + std::string(build_settings().code_hosting_host) + std::string(path); }

// A download proxy takes the whole upstream URL after its own base.
std::string proxied(std::string_view proxy_host, const std::string& upstream_url) {
    return "https://" + std::string(proxy_host) + "/" + upstream_url;
}

constexpr std::string_view kUvReleases = "/astral-sh/uv/releases/download";
constexpr std::string_view kPythonBuilds = "/astral-sh/python-build-standalone/releases/download";

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    while (std::size_t n = leading_space(text)) text.remove_prefix(n);
    while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
    return text;
}

const EditionProfile& profile_of(Edition edition) {
    static const EditionProfile domestic = [] {
        const auto& s = build_settings();
        const std::string uv = upstream(kUvReleases);
        return EditionProfile{
            "国内",
            {proxied(s.download_proxy_a_host, uv), proxied(s.download_proxy_b_host, uv), uv},
            "https://" + std::string(s.domestic_index_host) + "/pypi/simple/",
            proxied(s.download_proxy_a_host, upstream(kPythonBuilds)),
        };
    }();
    static const EditionProfile international = [] {
        const auto& s = build_settings();
        return EditionProfile{
            "国际",
            {upstream(kUvReleases)},
            "https://" + std::string(s.public_index_host) + "/simple",
            upstream(kPythonBuilds),
        };
    }();
    return edition == Edition::Domestic ? domestic : international;
}

Edition other_edition(Edition edition) {
    return edition == Edition::Domestic ? Edition::International : Edition::Domestic;
}

std::string_view edition_code(Edition edition) { return edition == Edition::Domestic ? "cn" : "en"; }

ParsedEdition parse_edition(std::string_view text) {
    ParsedEdition parsed;
    parsed.normalized = std::string(trim_white_space(text));
    for (char& c : parsed.normalized) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (parsed.normalized == "cn") parsed.edition = Edition::Domestic;
    if (parsed.normalized == "en") parsed.edition = Edition::International;
    return parsed;
}

}  // namespace vm
