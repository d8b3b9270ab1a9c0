// The HTTPS client of a download and the streaming of one URL into a file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/http.h"

namespace vm {

struct DownloadTimeouts {
    std::uint32_t connect_ms = 15'000;
    std::uint32_t response_ms = 600'000;  // until the final response head
    std::uint32_t read_ms = 600'000;      // each read of the body
};

// Proxy from HTTPS_PROXY / ALL_PROXY / NO_PROXY when set (every download is HTTPS, so
// HTTP_PROXY never applies), else the per-user Internet Settings; at most 10 redirects. Tests pass short time-outs; the launcher the defaults.
Result<platform::HttpSession> build_download_client(const DownloadTimeouts& timeouts = {});

// The largest body a download accepts. The pinned archive is about 20 MB; a mirror that
// sends more (or never stops) fails before the drive fills.
inline constexpr std::uint64_t kMaxDownloadBytes = 256ull * 1024 * 1024;

// Streams the body of a GET into `destination`, printing the progress lines, and returns
// the body's SHA-256 (hex), computed on the way. No file is made for a status outside
// 200-299 or a declared length over `max_bytes`; a body that grows past it fails there.
// The caller removes what is left after a failure.
Result<std::string> download_to_file(platform::HttpSession& client, std::string_view url, const std::wstring& destination,
                                     std::uint64_t max_bytes = kMaxDownloadBytes);

}  // namespace vm
