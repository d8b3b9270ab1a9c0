#include "launcher/app_launch.h"

#include "launcher/command_line.h"
#include "platform/process_env.h"

namespace vm {

std::vector<std::wstring> launcher_arguments() {
    const std::wstring line = platform::command_line();
    // A missing command line stands for the executable alone: no arguments to pass on.
    if (line.empty()) return {};
    auto all = split_command_line(line, L"");
    all.erase(all.begin());
    return all;
}

}  // namespace vm
