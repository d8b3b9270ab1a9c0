#include "platform/http.h"

#include <algorithm>
#include <limits>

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

// The body length as text: under Wine the 64-bit number query fails.
std::optional<std::uint64_t> declared_length(HINTERNET request) {
    DWORD size = 0;
    api().WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                              WINHTTP_NO_HEADER_INDEX);
    if (size == 0) return std::nullopt;
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (!api().WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                                   WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    text.resize(size / sizeof(wchar_t));
    std::uint64_t value = 0;
    bool any = false;
    for (wchar_t c : text) {
        if (c == L' ' || c == L'\t') continue;
        if (c < L'0' || c > L'9') return std::nullopt;
        if (value > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - L'0');
        any = true;
    }
    if (!any) return std::nullopt;
    return value;
}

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

Result<HttpResponse> HttpSession::get(const std::wstring& url) {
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

    const std::optional<ProxyCredentials> credentials =
        settings.caller_proxy && settings.proxy ? settings.proxy->credentials : std::nullopt;
    bool credentials_sent = false;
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
        if (status == HTTP_STATUS_PROXY_AUTH_REQ && credentials && !credentials_sent) {
            DWORD supported = 0, first = 0, target = 0;
            if (api().WinHttpQueryAuthSchemes(request, &supported, &first, &target)) {
                // The strongest scheme the proxy offers.
                DWORD scheme = 0;
                for (DWORD candidate : {WINHTTP_AUTH_SCHEME_BASIC, WINHTTP_AUTH_SCHEME_DIGEST, WINHTTP_AUTH_SCHEME_NTLM,
                                        WINHTTP_AUTH_SCHEME_NEGOTIATE}) {
                    if (supported & candidate) scheme = candidate;
                }
                if (scheme != 0 && api().WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, scheme, credentials->user.c_str(),
                                                               credentials->password.c_str(), nullptr)) {
                    credentials_sent = true;
                    continue;
                }
            }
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
