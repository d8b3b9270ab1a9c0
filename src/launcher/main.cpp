// Process entry: one start, then the application's exit code or the failure report and 1.
#include <cstdint>
#include <exception>

#include "launcher/output.h"
#include "launcher/report.h"
#include "launcher/sequence.h"
#include "platform/console.h"

int wmain() {
    std::uint32_t exit_code = 1;
    try {
        auto result = vm::run_launcher();
        if (result) {
            exit_code = *result;
        } else {
            vm::report_failure(result.error());
        }
    } catch (const std::exception& e) {
        vm::platform::write_stderr(vm::failure_report(std::string("内部错误: ") + e.what()));
    } catch (...) {
        vm::platform::write_stderr(vm::failure_report("内部错误"));
    }
    // The full 32 bits reach the parent: the C runtime passes the value to ExitProcess.
    return static_cast<int>(exit_code);
}
