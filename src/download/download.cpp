#include "download/download.h"

#include <cstddef>
#include <vector>

#include "base/text.h"
#include "download/download_progress.h"
#include "download/http_status.h"
#include "download/proxy_config.h"
#include "download/url_user_info.h"
#include "platform/file.h"
#include "platform/process_env.h"
#include "platform/sha256.h"
#include "start/output.h"

namespace vm {
namespace {

constexpr std::uint32_t kMaxRedirects = 10;
constexpr std::size_t kBufferSize = 64 * 1024;

platform::NamedProxy named(const ProxyEndpoint& endpoint) {
    platform::NamedProxy proxy{to_utf16(endpoint.host_port), std::nullopt};
    if (!endpoint.user.empty()) proxy.credentials = platform::ProxyCredentials{to_utf16(endpoint.user), to_utf16(endpoint.password)};
    return proxy;
}

}  // namespace

Result<platform::HttpSession> build_download_client(const DownloadTimeouts& timeouts) {
    platform::HttpSettings settings;
    settings.connect_timeout_ms = timeouts.connect_ms;
    settings.response_timeout_ms = timeouts.response_ms;
    settings.read_timeout_ms = timeouts.read_ms;
    settings.max_redirects = kMaxRedirects;
    if (auto proxy = proxy_from_environment(platform::environment_text)) {
        settings.caller_proxy = true;
        settings.proxy = named(proxy->https);
        settings.proxy_bypass = to_utf16(proxy->bypass);
    }
    return platform::HttpSession::create(settings);
}

Result<std::string> download_to_file(platform::HttpSession& client, std::string_view url, const std::wstring& destination,
                                     std::uint64_t max_bytes) {
    // Credentials in the URL go to the server that asks for them, never into the request line.
    SplitUrl split = split_user_info(url);
    std::optional<platform::ServerCredentials> credentials;
    if (split.credentials) {
        credentials = platform::ServerCredentials{to_utf16(split.credentials->user), to_utf16(split.credentials->password)};
        wipe(split.credentials->password);
    }
    auto response = client.get(to_utf16(split.url), credentials);
    if (credentials) wipe(credentials->password);
    if (!response) return pass(response, "发起请求失败");
    if (response->status() < 200 || response->status() > 299) return fail(http_status_message(response->status()));
    if (const auto declared = response->content_length(); declared && *declared > max_bytes) {
        return fail(declared_too_large_message(*declared, max_bytes));
    }

    auto digest = platform::Sha256::create();
    if (!digest) return pass(digest);
    auto file = platform::File::create(destination);
    if (!file) return pass(file);

    DownloadProgress progress(response->content_length());
    std::vector<std::byte> buffer(kBufferSize);
    for (;;) {
        auto got = response->read(buffer);
        if (!got) return pass(got);
        if (*got == 0) break;
        if (*got > max_bytes - progress.written()) return fail(body_too_large_message(max_bytes));
        const auto piece = std::span<const std::byte>(buffer).first(*got);
        if (auto written = file->write(piece); !written) return pass(written);
        if (auto hashed = digest->update(piece); !hashed) return pass(hashed);
        if (auto line = progress.advance(*got)) print_plain_line(*line);
    }
    if (auto closed = file->close(); !closed) return pass(closed);
    // WinHTTP (Wine's, at least) ends the body quietly when the connection drops early;
    // a body shorter than its declared length is a failed download, not a short file.
    if (response->content_length() && progress.written() != *response->content_length()) {
        return fail(incomplete_body_message(progress.written(), *response->content_length()));
    }
    return digest->finish_hex();
}

}  // namespace vm
