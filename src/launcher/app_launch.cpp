#include "launcher/app_launch.h"

#include <optional>
#include <string>
#include <vector>

#include "base/product.h"
#include "base/text.h"
#include "launcher/app_launch_rules.h"
#include "launcher/app_log.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/process_env.h"
#include "python/managed_python.h"
#include "start/command.h"
#include "start/command_line.h"
#include "start/layout.h"

namespace vm {
namespace {

// The launcher's own arguments: its command line split by the C runtime's rules, without
// the program name. A missing command line stands for the executable alone.
std::vector<std::wstring> launcher_arguments() {
    auto all = split_command_line(platform::command_line());
    if (!all.empty()) all.erase(all.begin());
    return all;
}

// The windowless interpreter of the managed installation, when there is one. It runs
// instead of the environment's own pythonw.exe, which under CPython's venv launcher would
// start a second process.
std::optional<std::wstring> windowless_interpreter(const LauncherContext& context) {
    auto managed = find_managed_python(python_install_dir(context.data_dir));
    if (!managed) return std::nullopt;
    const std::wstring folder = parent_of(*managed);
    if (folder.empty()) return std::nullopt;
    std::wstring pythonw = join(folder, L"pythonw.exe");
    if (!platform::exists(pythonw)) return std::nullopt;
    return pythonw;
}

}  // namespace

Result<std::uint32_t> launch_app(const LauncherContext& context) {
    if (!platform::exists(context.venv_python)) {
        return fail(fill("Python 环境缺失（{}）—— 安装不完整，请重新安装", {shown(context.venv_python)}));
    }
    const std::vector<std::wstring> args = launcher_arguments();
    if (choose_launch_mode(args) == LaunchMode::gui) {
        if (const auto pythonw = windowless_interpreter(context)) {
            Command command = gui_command(*pythonw, context.venv_dir, args);
            // Before the console goes, so that a log that cannot be kept is said where it
            // can still be read.
            const auto log = AppLog::start(context.data_dir, command);
            if (should_release_console(platform::console_process_count())) platform::detach_console();
            auto ended = run_command(command, fill("启动 {} GUI 失败", {module_name()}));
            if (log) log->end(ended);
            return ended;
        }
    }
    return run_command(console_command(context.venv_python, args), fill("启动 {} 失败", {module_name()}));
}

}  // namespace vm
