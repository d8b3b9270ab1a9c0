#include "start/output_rules.h"

#include "base/product.h"
#include "base/text.h"

#include <vector>

namespace vm {

std::string prefixed_line(std::string_view text) {
    std::string line = message_prefix();
    line += ' ';
    line += text;
    line += '\n';
    return line;
}

namespace {

// The three lines of a failure report, without the prefix: the chain and the two hints.
std::vector<std::string> failure_lines(std::string_view rendered_chain) {
    std::string data_folder(kFamilyFolderName);
    data_folder += '\\';
    data_folder += kFolderName;
    std::string failure = "启动失败: ";
    failure += rendered_chain;
    return {failure, "排查提示：检查网络后重试；或设置 KESTRUNE_NET=cn / =en 强制指定网络；",
            fill("或删除 exe 旁的 {} 目录后重试。", {data_folder})};
}

}  // namespace

std::string failure_report(std::string_view rendered_chain) {
    std::string report = "\n";
    for (const auto& line : failure_lines(rendered_chain)) report += prefixed_line(line);
    return report;
}

std::string failure_box_text(std::string_view rendered_chain) {
    std::string text;
    for (const auto& line : failure_lines(rendered_chain)) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

bool should_hold_window(std::uint32_t attached_processes, bool window_visible, bool input_is_console) {
    return attached_processes == 1 && window_visible && input_is_console;
}

}  // namespace vm
