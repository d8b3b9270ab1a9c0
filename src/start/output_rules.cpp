/*
 * Formats the console line that every step shares, and the failure report in two forms built from
 * the same three lines: prefixed lines for standard error and bare lines for a message box.
 */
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

std::string reset_hint(const ReportedDataDir& data_dir) {
    // Only elsewhere names a concrete path; beside_exe, the default, falls through to a name
    // relative to the exe, so the hint is still right when a start fails before its folders are
    // known.
    switch (data_dir.place) {
        case ReportedDataDir::Place::elsewhere: return fill("或删除 {} 目录后重试。", {data_dir.path});
        case ReportedDataDir::Place::none: return "或将程序放到可写入的文件夹后重试。";
        case ReportedDataDir::Place::beside_exe: break;
    }
    std::string data_folder(kFamilyFolderName);
    data_folder += '\\';
    data_folder += folder_name();
    return fill("或删除 exe 旁的 {} 目录后重试。", {data_folder});
}

// The three lines of a failure report, without the prefix: the chain and the two hints.
std::vector<std::string> failure_lines(std::string_view rendered_chain, const ReportedDataDir& data_dir) {
    std::string failure = "启动失败: ";
    failure += rendered_chain;
    return {failure, "排查提示：检查网络后重试；或设置 KESTRUNE_NET=cn / =en 强制指定网络；", reset_hint(data_dir)};
}

}  // namespace

std::string failure_report(std::string_view rendered_chain, const ReportedDataDir& data_dir) {
    // The leading empty line sets the report apart from earlier output, and each of the three
    // lines gets the prefix and its own line feed.
    std::string report = "\n";
    for (const auto& line : failure_lines(rendered_chain, data_dir)) report += prefixed_line(line);
    return report;
}

std::string failure_box_text(std::string_view rendered_chain, const ReportedDataDir& data_dir) {
    std::string text;
    for (const auto& line : failure_lines(rendered_chain, data_dir)) {
        // Line feeds go only between lines, so the box text has no trailing one.
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

bool should_hold_window(std::uint32_t attached_processes, bool window_visible, bool input_is_console) {
    return attached_processes == 1 && window_visible && input_is_console;
}

}  // namespace vm
