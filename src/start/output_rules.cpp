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

namespace {

std::string reset_hint(const ReportedDataDir& data_dir) {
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

}  // namespace

std::string failure_report(std::string_view rendered_chain, const ReportedDataDir& data_dir) {
    std::string report = "\n";
    std::string failure = "启动失败: ";
    failure += rendered_chain;
    report += prefixed_line(failure);
    report += prefixed_line("排查提示：检查网络后重试；或设置 KESTRUNE_NET=cn / =en 强制指定网络；");
    report += prefixed_line(reset_hint(data_dir));
    return report;
}

bool should_hold_window(std::uint32_t attached_processes, bool window_visible, bool input_is_console) {
    return attached_processes == 1 && window_visible && input_is_console;
}

}  // namespace vm
