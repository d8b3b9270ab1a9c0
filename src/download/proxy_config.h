// The download's proxy from the environment variables, in the form WinHTTP takes: a named
// proxy ("host:port") and a bypass list. Every download is HTTPS, so the variables for
// HTTPS URLs decide; HTTP_PROXY alone sends nothing through a proxy. Credentials in a proxy URL are kept apart so they go
// to the client's proxy credentials and never into a message.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vm {

struct ProxyEndpoint {
    std::string host_port;  // "proxy.example:8080"
    std::string user;       // percent-decoded
    std::string password;   // percent-decoded
};

struct EnvironmentProxy {
    ProxyEndpoint https;  // for https:// URLs
    std::string bypass;   // WinHTTP bypass list from NO_PROXY, ";"-separated
};

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// HTTPS_PROXY, falling back to ALL_PROXY (upper case before lower case), and NO_PROXY.
// Nothing when neither is set or NO_PROXY is "*".
std::optional<EnvironmentProxy> proxy_from_environment(const EnvLookup& lookup);

// "http://user:p%40ss@host:3128/" -> host "host:3128", user "user", password "p@ss". A URL
// without a port gets the scheme's default.
std::optional<ProxyEndpoint> parse_proxy_url(std::string_view url);

}  // namespace vm
