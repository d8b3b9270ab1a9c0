// Process entry: one start, then the application's exit code or the failure report and 1.
#include <cstdint>
#include <exception>
#include <string>

#include "base/error.h"
#include "launcher/run_launcher.h"
#include "platform/dll_search.h"
#include "start/context.h"
#include "start/layout.h"
#include "start/output.h"

int wmain() {
    // Before anything can load a DLL on demand.
    vm::platform::load_dlls_from_system_folder_only();
    std::uint32_t exit_code = 1;
    vm::LauncherContext context;
    try {
        auto result = vm::run_launcher(context);
        if (result) {
            exit_code = *result;
        } else if (const auto interrupted = result.error().interrupted_exit_code()) {
            // The user stopped it; the child's own output said so.
            exit_code = *interrupted;
        } else {
            vm::report_failure(result.error(), vm::reported_data_dir(context));
        }
    } catch (const std::exception& e) {
        vm::report_failure(vm::LaunchError::message(std::string("内部错误: ") + e.what()), vm::reported_data_dir(context));
    } catch (...) {
        vm::report_failure(vm::LaunchError::message("内部错误"), vm::reported_data_dir(context));
    }
    // The full 32 bits reach the parent: the C runtime passes the value to ExitProcess.
    return static_cast<int>(exit_code);
}
