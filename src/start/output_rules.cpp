#include "start/output_rules.h"

#include "base/product.h"
#include "base/text.h"

namespace vm {

std::string prefixed_line(std::string_view text) {
    std::string line = message_prefix();
    line += ' ';
    line += text;
    line += '\n';
    return line;
}

std::string failure_report(std::string_view rendered_chain) {
    std::string data_folder(kFamilyFolderName);
    data_folder += '\\';
    data_folder += folder_name();
    std::string report = "\n";
    std::string failure = "启动失败: ";
    failure += rendered_chain;
    report += prefixed_line(failure);
    report += prefixed_line("排查提示：检查网络后重试；或设置 KESTRUNE_NET=cn / =en 强制指定网络；");
    report += prefixed_line(fill("或删除 exe 旁的 {} 目录后重试。", {data_folder}));
    return report;
}

bool should_hold_window(std::uint32_t attached_processes, bool window_visible, bool input_is_console) {
    return attached_processes == 1 && window_visible && input_is_console;
}

}  // namespace vm
