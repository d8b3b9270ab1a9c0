// HTTP(S) GET through WinHTTP: the system's TLS, trusted roots and proxy settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/error.h"

namespace vm::platform {

struct ProxyCredentials {
    std::wstring user;
    std::wstring password;
};

// What a server that asks for credentials gets: those of the URL's user information.
struct ServerCredentials {
    std::wstring user;
    std::wstring password;
};

struct NamedProxy {
    std::wstring host_port;
    std::optional<ProxyCredentials> credentials;
};

struct HttpSettings {
    std::uint32_t connect_timeout_ms = 0;
    std::uint32_t response_timeout_ms = 0;  // until the final response head, and for sending
    std::uint32_t read_timeout_ms = 0;      // for each read of the body
    std::uint32_t max_redirects = 0;
    // A proxy chosen by the caller (none: direct) with its bypass list; when off, the
    // per-user Internet Settings decide.
    bool caller_proxy = false;
    std::optional<NamedProxy> proxy;
    std::wstring proxy_bypass;
};

class HttpResponse;

class HttpSession {
public:
    static Result<HttpSession> create(const HttpSettings& settings);
    HttpSession(HttpSession&&) noexcept;
    HttpSession& operator=(HttpSession&&) noexcept;
    ~HttpSession();

    // Sends a GET with only "Accept: */*" and waits for the final response head, redirects
    // followed. The error is WinHTTP's own code. `credentials` are sent once, and only when
    // the URL's own host asks for them over HTTPS: never to a host a redirect led to.
    Result<HttpResponse> get(const std::wstring& url, const std::optional<ServerCredentials>& credentials = std::nullopt);

private:
    struct Handles;
    explicit HttpSession(std::unique_ptr<Handles> handles);
    // One request for `url`; redirects followed by WinHTTP when asked to.
    Result<HttpResponse> send(const std::wstring& url, const std::optional<ServerCredentials>& credentials, bool follow_redirects);
    std::unique_ptr<Handles> handles_;
};

class HttpResponse {
public:
    HttpResponse(HttpResponse&&) noexcept;
    HttpResponse& operator=(HttpResponse&&) noexcept;
    ~HttpResponse();

    std::uint32_t status() const { return status_; }
    // The Content-Length the response declares, if any.
    std::optional<std::uint64_t> content_length() const { return content_length_; }

    // Up to buffer.size() bytes of the body; 0 at its end.
    Result<std::size_t> read(std::span<std::byte> buffer);

private:
    friend class HttpSession;
    struct Handles;
    HttpResponse(std::unique_ptr<Handles> handles, std::uint32_t status, std::optional<std::uint64_t> length);
    std::unique_ptr<Handles> handles_;
    std::uint32_t status_ = 0;
    std::optional<std::uint64_t> content_length_;
};

}  // namespace vm::platform
