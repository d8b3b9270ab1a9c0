// The coarse progress lines of a download: once 5 MiB are written, then every 20 MiB.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vm {

class DownloadProgress {
public:
    // `declared_length`: the body length the response declares; none prints a total of 0.0.
    explicit DownloadProgress(std::optional<std::uint64_t> declared_length);

    // Counts the bytes just written; the progress line's text when a threshold was reached.
    std::optional<std::string> advance(std::uint64_t bytes);

    std::uint64_t written() const { return written_; }

private:
    double total_mb_;
    std::uint64_t written_ = 0;
    std::uint64_t next_threshold_;
};

// "   已下载 5.0 / 28.6 MB"
std::string progress_line(double written_mb, double total_mb);

// The cause of a body that ended before its declared length.
std::string incomplete_body_message(std::uint64_t received, std::uint64_t declared);

// The causes of a body over the download's limit: declared so, or grown past it.
std::string declared_too_large_message(std::uint64_t declared, std::uint64_t limit);
std::string body_too_large_message(std::uint64_t limit);

}  // namespace vm
