#include "launcher/app_launch.h"

#include "launcher/command_line.h"
#include "platform/process_env.h"

namespace vm {

std::vector<std::wstring> launcher_arguments() {
    auto exe = platform::module_path();
    auto all = split_command_line(platform::command_line(), exe ? *exe : std::wstring());
    all.erase(all.begin());
    return all;
}

}  // namespace vm
