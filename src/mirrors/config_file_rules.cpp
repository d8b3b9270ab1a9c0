#include "mirrors/config_file_rules.h"

#include <vector>

#include "base/text.h"
#include "mirrors/edition.h"

namespace vm {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Lines end at a line feed; a carriage return right before it belongs to the ending. Text
// after the last line feed is a line of its own when it is not empty.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The value of a `net` assignment: the first quoted text (double quotes looked for before
// single ones, an unclosed quote running to the end), else the bare text before a comment.
std::string_view extract_value(std::string_view v) {
    for (const char quote : {'"', '\''}) {
        const auto open = v.find(quote);
        if (open == std::string_view::npos) continue;
        std::string_view rest = v.substr(open + 1);
        return rest.substr(0, rest.find(quote));
    }
    return trim_white_space(v.substr(0, v.find('#')));
}

// The text after `=` of the first line whose key is exactly "net", if there is one.
std::optional<std::string_view> first_net_assignment(std::string_view text) {
    for (std::string_view line : split_lines(text)) {
        line = trim_white_space(line);
        if (line.empty() || line.starts_with('#')) continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        if (trim_white_space(line.substr(0, eq)) != "net") continue;
        return trim_white_space(line.substr(eq + 1));
    }
    return std::nullopt;
}

}  // namespace

ConfigEdition parse_config_edition(std::string_view content) {
    if (content.starts_with(kBom)) content.remove_prefix(kBom.size());
    const std::string text = utf8_lossy(content);
    const auto assignment = first_net_assignment(text);
    if (!assignment) return {};
    const ParsedEdition parsed = parse_edition(extract_value(*assignment));
    if (parsed.edition) return {parsed.edition, std::nullopt};
    if (parsed.normalized == "auto") return {};
    return {std::nullopt, fill("警告: kestrune.config.toml 中 net 值无法识别: {}", {parsed.normalized})};
}

}  // namespace vm
