#include "download/download_progress.h"

#include <cstdio>

#include "base/text.h"

namespace vm {
namespace {

constexpr double kMiB = 1048576.0;
constexpr std::uint64_t kFirstThreshold = 5ull * 1024 * 1024;
constexpr std::uint64_t kThresholdStep = 20ull * 1024 * 1024;

std::string one_decimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

DownloadProgress::DownloadProgress(std::optional<std::uint64_t> declared_length)
    : total_mb_(static_cast<double>(declared_length.value_or(0)) / kMiB), next_threshold_(kFirstThreshold) {}

std::optional<std::string> DownloadProgress::advance(std::uint64_t bytes) {
    written_ += bytes;
    if (written_ < next_threshold_) return std::nullopt;
    next_threshold_ += kThresholdStep;
    return progress_line(static_cast<double>(written_) / kMiB, total_mb_);
}

std::string progress_line(double written_mb, double total_mb) {
    return "   已下载 " + one_decimal(written_mb) + " / " + one_decimal(total_mb) + " MB";
}

std::string incomplete_body_message(std::uint64_t received, std::uint64_t declared) {
    return fill("连接在下载完成前中断：收到 {} 字节，应为 {} 字节", {std::to_string(received), std::to_string(declared)});
}

std::string declared_too_large_message(std::uint64_t declared, std::uint64_t limit) {
    return fill("下载内容过大：声明 {} 字节，超过上限 {} 字节", {std::to_string(declared), std::to_string(limit)});
}

std::string body_too_large_message(std::uint64_t limit) {
    return fill("下载内容过大：超过上限 {} 字节，已停止", {std::to_string(limit)});
}

}  // namespace vm
