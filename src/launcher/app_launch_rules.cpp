#include "launcher/app_launch_rules.h"

#include "base/product.h"
#include "base/text.h"

namespace vm {

LaunchMode choose_launch_mode(std::span<const std::wstring> args) {
    return args.empty() || args.front() == L"gui" ? LaunchMode::gui : LaunchMode::console;
}

bool should_release_console(std::uint32_t attached_processes) { return attached_processes == 1; }

Command gui_command(const std::wstring& pythonw, const std::wstring& venv_dir, std::span<const std::wstring> args) {
    Command command;
    command.program = pythonw;
    command.arguments = {L"-m", to_utf16(module_name())};
    if (args.empty()) {
        command.arguments.push_back(L"gui");
    } else {
        command.arguments.insert(command.arguments.end(), args.begin(), args.end());
    }
    command.environment_changes = {{L"__PYVENV_LAUNCHER__", join(join(venv_dir, L"Scripts"), L"pythonw.exe")}};
    command.std_in = Stream::null_device;
    command.std_out = Stream::null_device;
    command.std_err = Stream::null_device;
    command.creation_flags = kCreateNoWindow;
    command.role = ChildRole::windowed_app;
    return command;
}

Command console_command(const std::wstring& venv_python, std::span<const std::wstring> args) {
    Command command;
    command.program = venv_python;
    command.arguments = {L"-m", to_utf16(module_name())};
    command.arguments.insert(command.arguments.end(), args.begin(), args.end());
    command.role = ChildRole::console_app;
    return command;
}

}  // namespace vm
