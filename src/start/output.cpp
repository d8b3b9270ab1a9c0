#include "start/output.h"

#include <string>

#include "base/product.h"
#include "platform/console.h"
#include "platform/message_box.h"
#include "platform/os_error.h"
#include "start/output_rules.h"

namespace vm {

void print_line(std::string_view text) { platform::write_stderr(prefixed_line(text)); }

void report_failure(const LaunchError& error, const ReportedDataDir& data_dir) {
    const std::string chain = platform::describe(error);
    platform::write_stderr(failure_report(chain, data_dir));
    // Once the launcher has let go of its console (to run the app windowless) nobody reads
    // its standard error: the report comes in a box.
    if (platform::console_released()) {
        platform::show_error_box(display_name(), failure_box_text(chain, data_dir));
        return;
    }
    const platform::ConsoleState console = platform::console_state();
    if (should_hold_window(console.attached_processes, console.window_visible, console.input_is_console)) {
        print_line("按任意键关闭此窗口 ...");
        platform::wait_for_key();
    }
}

void print_plain_line(std::string_view text) {
    std::string line(text);
    line += '\n';
    platform::write_stderr(line);
}

}  // namespace vm
