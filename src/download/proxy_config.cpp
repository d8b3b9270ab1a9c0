#include "download/proxy_config.h"

#include <span>
#include <vector>

#include "base/text.h"
#include "download/proxy_variables.h"

namespace vm {
namespace {

std::optional<std::string> first_set(const EnvLookup& lookup, std::span<const std::string_view> names) {
    for (std::string_view name : names) {
        auto value = lookup(name);
        if (value && !value->empty()) return value;
    }
    return std::nullopt;
}

// NO_PROXY's comma list as WinHTTP bypass entries: "example.com" also covers its subdomains.
std::string bypass_list(std::string_view no_proxy) {
    std::string out;
    const auto add = [&](std::string_view entry) {
        if (!out.empty()) out += ';';
        out += entry;
    };
    while (!no_proxy.empty()) {
        const auto comma = no_proxy.find(',');
        std::string_view entry = trim_white_space(no_proxy.substr(0, comma));
        no_proxy = comma == std::string_view::npos ? std::string_view{} : no_proxy.substr(comma + 1);
        if (entry.empty()) continue;
        if (entry.starts_with("*.")) entry.remove_prefix(2);
        if (entry.starts_with('.')) entry.remove_prefix(1);
        if (entry.empty()) continue;
        add(entry);
        add("*." + std::string(entry));
    }
    return out;
}

}  // namespace

std::optional<ProxyEndpoint> parse_proxy_url(std::string_view url) {
    url = trim_white_space(url);
    std::string_view default_port = "80";
    if (const auto scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
        if (url.substr(0, scheme_end) == "https") default_port = "443";
        url.remove_prefix(scheme_end + 3);
    }
    url = url.substr(0, url.find_first_of("/?#"));
    ProxyEndpoint out;
    if (const auto at = url.rfind('@'); at != std::string_view::npos) {
        const std::string_view credentials = url.substr(0, at);
        const auto colon = credentials.find(':');
        out.user = percent_decoded(credentials.substr(0, colon));
        if (colon != std::string_view::npos) out.password = percent_decoded(credentials.substr(colon + 1));
        url.remove_prefix(at + 1);
    }
    if (url.empty()) return std::nullopt;
    // A port is present when the last ':' follows the host (an IPv6 host is bracketed).
    const auto colon = url.rfind(':');
    const bool has_port = colon != std::string_view::npos && url.find(']', colon) == std::string_view::npos;
    out.host_port = std::string(url);
    if (!has_port) {
        out.host_port += ':';
        out.host_port += default_port;
    }
    return out;
}

std::optional<EnvironmentProxy> proxy_from_environment(const EnvLookup& lookup) {
    const auto url = first_set(lookup, kHttpsProxyVariables);
    if (!url) return std::nullopt;
    auto https = parse_proxy_url(*url);
    if (!https) return std::nullopt;
    EnvironmentProxy proxy{std::move(*https), {}};
    const std::string no_proxy = first_set(lookup, kNoProxyVariables).value_or("");
    if (trim_white_space(no_proxy) == "*") return std::nullopt;
    proxy.bypass = bypass_list(no_proxy);
    return proxy;
}

}  // namespace vm
