#include "launcher/report.h"

namespace vm {

std::string message_prefix() {
    std::string prefix = "[";
    prefix += kDisplayName;
    prefix += ']';
    return prefix;
}

std::string prefixed_line(std::string_view text) {
    std::string line = message_prefix();
    line += ' ';
    line += text;
    line += '\n';
    return line;
}

std::string failure_report(std::string_view rendered_chain) {
    std::string report = "\n";
    std::string failure = "启动失败: ";
    failure += rendered_chain;
    report += prefixed_line(failure);
    report += prefixed_line("排查提示：检查网络后重试；或设置 KESTRUNE_NET=cn / =en 强制指定网络；");
    report += prefixed_line("或删除 exe 旁的 .kestrune\\vellumorph 目录后重试。");
    return report;
}

}  // namespace vm
