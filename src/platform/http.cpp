#include "platform/http.h"

#include <algorithm>
#include <limits>

#include "base/text.h"
#include "platform/handles.h"
#include "platform/os_error.h"

namespace vm::platform {
namespace {

// Reached only through a session, which exists once WinHTTP is loaded.
const WinHttpFunctions& api() { return loaded<WinHttpFunctions>(); }

bool set_dword(HINTERNET handle, DWORD option, DWORD value) { return api().WinHttpSetOption(handle, option, &value, sizeof value); }

// The per-user Internet Settings' fixed proxy (ProxyEnable, ProxyServer, ProxyOverride);
// nothing when it is off or cannot be read.
struct UserProxy {
    std::wstring proxy;
    std::wstring bypass;
};
UserProxy user_proxy() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    UserProxy out;
    if (!api().WinHttpGetIEProxyConfigForCurrentUser(&config)) return out;
    if (config.lpszProxy != nullptr) out.proxy = config.lpszProxy;
    if (config.lpszProxyBypass != nullptr) out.bypass = config.lpszProxyBypass;
    for (LPWSTR text : {config.lpszAutoConfigUrl, config.lpszProxy, config.lpszProxyBypass}) {
        if (text != nullptr) GlobalFree(text);
    }
    return out;
}

// The text of a response header, when the response has it.
std::optional<std::wstring> header_text(HINTERNET request, DWORD header) {
    DWORD size = 0;
    api().WinHttpQueryHeaders(request, header, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
    if (size == 0) return std::nullopt;
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (!api().WinHttpQueryHeaders(request, header, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    text.resize(size / sizeof(wchar_t));
    return text;
}

// The body length as text: under Wine the 64-bit number query fails.
std::optional<std::uint64_t> declared_length(HINTERNET request) {
    const auto text = header_text(request, WINHTTP_QUERY_CONTENT_LENGTH);
    if (!text) return std::nullopt;
    std::uint64_t value = 0;
    bool any = false;
    for (wchar_t c : *text) {
        if (c == L' ' || c == L'\t') continue;
        if (c < L'0' || c > L'9') return std::nullopt;
        if (value > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - L'0');
        any = true;
    }
    if (!any) return std::nullopt;
    return value;
}

// Gives the credentials for the strongest scheme that the server or proxy that asked offers,
// of those WinHTTP can answer: whether there was one, for a second send.
bool answer_challenge(HINTERNET request, DWORD target, const std::wstring& user, const std::wstring& password) {
    DWORD supported = 0, first = 0, asking = 0;
    if (!api().WinHttpQueryAuthSchemes(request, &supported, &first, &asking)) return false;
    DWORD scheme = 0;
    for (DWORD candidate : {WINHTTP_AUTH_SCHEME_BASIC, WINHTTP_AUTH_SCHEME_DIGEST, WINHTTP_AUTH_SCHEME_NTLM, WINHTTP_AUTH_SCHEME_NEGOTIATE}) {
        if (supported & candidate) scheme = candidate;
    }
    return scheme != 0 && api().WinHttpSetCredentials(request, target, scheme, user.c_str(), password.c_str(), nullptr);
}

// The host and port of a URL as WinHTTP reads it, the host upper-cased for comparing.
std::optional<std::wstring> host_and_port(const std::wstring& url) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    if (!api().WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) || parts.lpszHostName == nullptr) {
        return std::nullopt;
    }
    std::wstring out(parts.lpszHostName, parts.dwHostNameLength);
    for (auto& c : out) c = ascii_upper(c);
    return out + L":" + std::to_wstring(parts.nPort) + (parts.nScheme == INTERNET_SCHEME_HTTPS ? L":s" : L":");
}

// Where a redirect's Location leads from `from`: an absolute URL as it is, a path on the same
// host, or a name beside the last one of `from`'s path.
std::wstring resolve_location(const std::wstring& from, const std::wstring& location) {
    if (location.find(L"://") != std::wstring::npos) return location;
    const auto scheme = from.find(L"://");
    const auto path = from.find(L'/', scheme == std::wstring::npos ? 0 : scheme + 3);
    const std::wstring origin = from.substr(0, path);
    if (location.starts_with(L"//")) return from.substr(0, scheme + 1) + location;
    if (location.starts_with(L"/")) return origin + location;
    const std::wstring path_only = path == std::wstring::npos ? L"/" : from.substr(path, from.find_first_of(L"?#", path) - path);
    return origin + path_only.substr(0, path_only.rfind(L'/') + 1) + location;
}

bool is_redirect(DWORD status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

struct HttpSession::Handles {
    InternetHandle session;
    HttpSettings settings;
};

struct HttpResponse::Handles {
    InternetHandle connection;
    InternetHandle request;
};

HttpSession::HttpSession(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
HttpSession::HttpSession(HttpSession&&) noexcept = default;
HttpSession& HttpSession::operator=(HttpSession&&) noexcept = default;
HttpSession::~HttpSession() = default;

HttpResponse::HttpResponse(std::unique_ptr<Handles> handles, std::uint32_t status, std::optional<std::uint64_t> length)
    : handles_(std::move(handles)), status_(status), content_length_(length) {}
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;
// The request goes before the connection that carries it.
HttpResponse::~HttpResponse() {
    if (handles_) handles_->request.reset();
}

Result<HttpSession> HttpSession::create(const HttpSettings& settings) {
    if (auto dll = winhttp(); !dll) return pass(dll);
    auto handles = std::make_unique<Handles>();
    handles->settings = settings;
    // Set on the session: Wine's WinHTTP ignores a proxy set on a request.
    UserProxy chosen;
    if (!settings.caller_proxy) {
        chosen = user_proxy();
    } else if (settings.proxy) {
        chosen = {settings.proxy->host_port, settings.proxy_bypass};
    }
    const std::wstring& proxy = chosen.proxy;
    const std::wstring& bypass = chosen.bypass;
    // No agent name: the request carries no User-Agent header.
    HINTERNET session = proxy.empty()
                            ? api().WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)
                            : api().WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                                                bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : bypass.c_str(), 0);
    if (session == nullptr) return last_error();
    handles->session.reset(session);
    const int send_ms = static_cast<int>(std::min<std::uint32_t>(settings.response_timeout_ms, INT_MAX));
    const int read_ms = static_cast<int>(std::min<std::uint32_t>(settings.read_timeout_ms, INT_MAX));
    const int connect_ms = static_cast<int>(std::min<std::uint32_t>(settings.connect_timeout_ms, INT_MAX));
    if (!api().WinHttpSetTimeouts(session, 0, connect_ms, send_ms, read_ms)) return last_error();
    return HttpSession(std::move(handles));
}

Result<HttpResponse> HttpSession::get(const std::wstring& url, const std::optional<ServerCredentials>& server_credentials) {
    if (!server_credentials) return send(url, std::nullopt, true);
    // With credentials the redirects are followed here, hop by hop, so that the credentials go
    // to the URL's own host only, over HTTPS, and never to a host a redirect leads to.
    const auto own_host = host_and_port(url);
    std::wstring at = url;
    for (std::uint32_t hops = 0;; ++hops) {
        const auto host = host_and_port(at);
        const bool own = own_host && host && *own_host == *host && own_host->ends_with(L":s");
        auto response = send(at, own ? server_credentials : std::nullopt, false);
        if (!response || !is_redirect(response->status())) return response;
        const auto location = header_text(response->handles_->request.get(), WINHTTP_QUERY_LOCATION);
        if (!location) return response;
        const std::wstring next = resolve_location(at, *location);
        // As WinHTTP does itself: no step down from HTTPS, and at most so many hops.
        if (!next.starts_with(L"https://") && !next.starts_with(L"HTTPS://")) return response;
        if (hops == handles_->settings.max_redirects) return fail(LaunchError::os(ERROR_WINHTTP_REDIRECT_FAILED));
        at = next;
    }
}

Result<HttpResponse> HttpSession::send(const std::wstring& url, const std::optional<ServerCredentials>& server_credentials,
                                       bool follow_redirects) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!api().WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return last_error();
    const auto piece = [](const wchar_t* text, DWORD length) { return text ? std::wstring(text, length) : std::wstring(); };
    const std::wstring host = piece(parts.lpszHostName, parts.dwHostNameLength);
    const std::wstring path = piece(parts.lpszUrlPath, parts.dwUrlPathLength) + piece(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    auto response = std::make_unique<HttpResponse::Handles>();
    HINTERNET connection = api().WinHttpConnect(handles_->session.get(), host.c_str(), parts.nPort, 0);
    if (connection == nullptr) return last_error();
    response->connection.reset(connection);

    // The accept type list becomes the one header we send: "Accept: */*".
    LPCWSTR accept[] = {L"*/*", nullptr};
    HINTERNET request = api().WinHttpOpenRequest(connection, L"GET", path.empty() ? L"/" : path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                 accept, secure ? WINHTTP_FLAG_SECURE : 0);
    if (request == nullptr) return last_error();
    response->request.reset(request);

    const HttpSettings& settings = handles_->settings;
    if (!set_dword(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, settings.response_timeout_ms)) return last_error();
    if (!set_dword(request, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, settings.max_redirects)) return last_error();
    if (!follow_redirects && !set_dword(request, WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER)) {
        return last_error();
    }

    const std::optional<ProxyCredentials> credentials =
        settings.caller_proxy && settings.proxy ? settings.proxy->credentials : std::nullopt;
    bool credentials_sent = false;
    bool server_credentials_sent = false;
    for (;;) {
        if (!api().WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) return last_error();
        if (!api().WinHttpReceiveResponse(request, nullptr)) return last_error();
        DWORD status = 0;
        DWORD size = sizeof status;
        if (!api().WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                                       &status, &size, WINHTTP_NO_HEADER_INDEX)) {
            return last_error();
        }
        // A proxy that asks for credentials gets those of the proxy URL, once.
        if (status == HTTP_STATUS_PROXY_AUTH_REQ && credentials && !credentials_sent &&
            answer_challenge(request, WINHTTP_AUTH_TARGET_PROXY, credentials->user, credentials->password)) {
            credentials_sent = true;
            continue;
        }
        // The server gets those of the URL, once: the caller passes them only to its own host.
        if (status == HTTP_STATUS_DENIED && server_credentials && !server_credentials_sent &&
            answer_challenge(request, WINHTTP_AUTH_TARGET_SERVER, server_credentials->user, server_credentials->password)) {
            server_credentials_sent = true;
            continue;
        }
        return HttpResponse(std::move(response), status, declared_length(request));
    }
}

Result<std::size_t> HttpResponse::read(std::span<std::byte> buffer) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    if (!api().WinHttpReadData(handles_->request.get(), buffer.data(), want, &got)) return last_error();
    return static_cast<std::size_t>(got);
}

}  // namespace vm::platform
