#include "bootstrap/proxy_config.h"

#include <vector>

namespace vm {
namespace {

std::optional<std::string> first_set(const EnvLookup& lookup, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
        auto value = lookup(name);
        if (value && !value->empty()) return value;
    }
    return std::nullopt;
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<ProxyEndpoint> endpoint(const EnvLookup& lookup, std::initializer_list<std::string_view> names) {
    auto url = first_set(lookup, names);
    if (!url) return std::nullopt;
    return parse_proxy_url(*url);
}

}  // namespace

std::optional<ProxyEndpoint> parse_proxy_url(std::string_view url) {
    url = trim_blanks(url);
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

std::string bypass_list(std::string_view no_proxy) {
    std::string out;
    const auto add = [&](std::string_view entry) {
        if (!out.empty()) out += ';';
        out += entry;
    };
    while (!no_proxy.empty()) {
        const auto comma = no_proxy.find(',');
        std::string_view entry = trim_blanks(no_proxy.substr(0, comma));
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

std::optional<EnvironmentProxy> proxy_from_environment(const EnvLookup& lookup) {
    auto https = endpoint(lookup, {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"});
    if (!https) return std::nullopt;
    EnvironmentProxy proxy{std::move(*https), {}};
    const std::string no_proxy = first_set(lookup, {"NO_PROXY", "no_proxy"}).value_or("");
    if (trim_blanks(no_proxy) == "*") return std::nullopt;
    proxy.bypass = bypass_list(no_proxy);
    return proxy;
}

}  // namespace vm
