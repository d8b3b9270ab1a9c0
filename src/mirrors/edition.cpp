#include "mirrors/edition.h"

#include "base/settings.h"
#include "base/text.h"

namespace vm {
namespace {

std::string upstream(std::string_view path) { return "https://" + std::string(build_settings().code_hosting_host) + std::string(path); }

// A download proxy takes the whole upstream URL after its own base.
std::string proxied(std::string_view proxy_host, const std::string& upstream_url) {
    return "https://" + std::string(proxy_host) + "/" + upstream_url;
}

constexpr std::string_view kUvReleases = "/astral-sh/uv/releases/download";
constexpr std::string_view kPythonBuilds = "/astral-sh/python-build-standalone/releases/download";

}  // namespace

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

EditionProfiles profiles_for(Edition chosen) { return {&profile_of(chosen), &profile_of(other_edition(chosen))}; }

std::string_view edition_code(Edition edition) { return edition == Edition::Domestic ? "cn" : "en"; }

ParsedEdition parse_edition(std::string_view text) {
    ParsedEdition parsed;
    parsed.normalized = ascii_lower(trim_white_space(text));
    if (parsed.normalized == "cn") parsed.edition = Edition::Domestic;
    if (parsed.normalized == "en") parsed.edition = Edition::International;
    return parsed;
}

}  // namespace vm
