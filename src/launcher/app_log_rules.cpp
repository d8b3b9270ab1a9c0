#include "launcher/app_log_rules.h"

#include "base/text.h"
#include "start/output_rules.h"

namespace vm {

std::wstring log_file_name(std::uint32_t age) {
    if (age == 0) return L"app.log";
    return L"app." + std::to_wstring(age) + L".log";
}

bool log_needs_rotation(std::uint64_t size, std::size_t incoming, const LogLimits& limits) {
    return size > 0 && size + incoming > limits.file_bytes;
}

namespace {

std::string stamped(std::string_view time, std::string_view text) {
    std::string line(time);
    line += ' ';
    line += text;
    return prefixed_line(line);
}

}  // namespace

std::string log_header(std::string_view time, std::string_view command_line) { return stamped(time, command_line); }

std::string log_continued(std::string_view time, std::string_view command_line) {
    std::string text(command_line);
    text += " (continued)";
    return stamped(time, text);
}

std::string log_exit(std::string_view time, std::uint32_t exit_code) { return stamped(time, "exit code " + signed_code(exit_code)); }

std::string log_failure(std::string_view time, std::string_view rendered_chain) { return stamped(time, rendered_chain); }

std::string LineJoiner::take(std::string_view more) {
    pending_ += more;
    const std::size_t end = pending_.rfind('\n');
    std::string ready;
    if (end != std::string::npos) {
        ready = pending_.substr(0, end + 1);
        pending_.erase(0, end + 1);
    }
    if (pending_.size() > kLongestLine) {
        ready += pending_;
        pending_.clear();
    }
    return ready;
}

std::string LineJoiner::rest() {
    std::string left = std::move(pending_);
    pending_.clear();
    if (!left.empty()) left += '\n';
    return left;
}

void ErrorTail::add(std::string_view bytes) {
    if (bytes.empty()) return;
    any_ = true;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        if (partial_.size() < kKeptBytes) partial_ += piece.substr(0, kKeptBytes - partial_.size());
        if (end == std::string_view::npos) break;
        keep(std::move(partial_));
        partial_.clear();
        bytes.remove_prefix(end + 1);
    }
}

void ErrorTail::keep(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(std::move(line));
    if (lines_.size() > kLines) lines_.pop_front();
}

std::vector<std::string> ErrorTail::lines() const {
    std::vector<std::string> all(lines_.begin(), lines_.end());
    std::string last = partial_;
    if (!last.empty() && last.back() == '\r') last.pop_back();
    if (!last.empty()) all.push_back(std::move(last));
    while (!all.empty() && trim_white_space(all.back()).empty()) all.pop_back();
    if (all.size() > kLines) all.erase(all.begin(), all.end() - kLines);
    return all;
}

std::string_view whole_characters(std::string_view text) {
    // The last lead byte among the final three, and whether its sequence is complete.
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? text.substr(0, text.size() - back) : text;
    }
    return text;
}

bool run_failed(std::uint32_t exit_code, bool wrote_errors) { return exit_code != 0 && wrote_errors; }

namespace {

// A line of the tail as a box or a console can show it: without control characters but the
// tab, and at most kShownLineLength characters, the cut marked.
std::string shown_line(std::string_view line) {
    std::string out;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) continue;
        const bool starts_character = (byte & 0xC0) != 0x80;
        if (starts_character && ++characters > kShownLineLength) {
            out += "…";
            break;
        }
        out += line[i];
    }
    return out;
}

}  // namespace

FailedRunNotice failed_run_notice(std::uint32_t exit_code, const std::vector<std::string>& tail, std::string_view log_path) {
    FailedRunNotice notice;
    const std::string code = signed_code(exit_code);
    notice.heading = tail.empty() ? fill("程序意外退出（退出码 {}）。", {code}) : fill("程序意外退出（退出码 {}），错误输出的最后几行:", {code});
    for (const auto& line : tail) notice.lines.push_back(shown_line(line));
    notice.log_line = fill("完整日志: {}", {log_path});
    return notice;
}

std::string notice_box_text(const FailedRunNotice& notice) {
    std::string text = notice.heading;
    text += "\n\n";
    for (const auto& line : notice.lines) {
        text += line;
        text += '\n';
    }
    if (!notice.lines.empty()) text += '\n';
    text += notice.log_line;
    return text;
}

std::string notice_console_text(const FailedRunNotice& notice) {
    std::string text = prefixed_line(notice.heading);
    for (const auto& line : notice.lines) {
        text += line;
        text += '\n';
    }
    text += prefixed_line(notice.log_line);
    return text;
}

}  // namespace vm
