#include "download/url_user_info.h"

#include "base/text.h"

namespace vm {
namespace {

constexpr std::string_view kMask = "****";

// Where the user information of a URL lies: between "://" and the last "@" before the path.
struct UserInfo {
    std::size_t begin = 0;
    std::size_t end = 0;  // the "@"
};

std::optional<UserInfo> user_info_of(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::nullopt;
    const std::size_t begin = scheme + 3;
    const std::string_view authority = url.substr(begin, url.find_first_of("/?#", begin) - begin);
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos) return std::nullopt;
    return UserInfo{begin, begin + at};
}

}  // namespace

SplitUrl split_user_info(std::string_view url) {
    const auto info = user_info_of(url);
    if (!info) return {std::string(url), std::nullopt};
    const std::string_view text = url.substr(info->begin, info->end - info->begin);
    const auto colon = text.find(':');
    UrlCredentials credentials{percent_decoded(text.substr(0, colon)), {}};
    if (colon != std::string_view::npos) credentials.password = percent_decoded(text.substr(colon + 1));
    return {std::string(url.substr(0, info->begin)) + std::string(url.substr(info->end + 1)), std::move(credentials)};
}

std::string redacted_url(std::string_view url) {
    const auto info = user_info_of(url);
    if (!info) return std::string(url);
    const std::string_view text = url.substr(info->begin, info->end - info->begin);
    const auto colon = text.find(':');
    std::string shown(url.substr(0, info->begin));
    if (colon != std::string_view::npos) {
        shown += text.substr(0, colon + 1);
    }
    shown += kMask;
    shown += url.substr(info->end);
    return shown;
}

}  // namespace vm
