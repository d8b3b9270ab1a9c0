// The console line format every step shares, and the text of the failure report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vm {

// A prefixed console line: prefix, one space, the text, a line feed.
std::string prefixed_line(std::string_view text);

// The four pieces of the failure report for an already rendered error chain.
std::string failure_report(std::string_view rendered_chain);

// The same report as the text of a message box: its lines without the prefix.
std::string failure_box_text(std::string_view rendered_chain);

// Whether a failed start keeps its console window until a key is pressed: only when the user
// would otherwise lose the report, that is when the launcher is alone on a window of its own
// (started by a double-click) that is on the screen and reads the keyboard. A shell's
// window, no console, a hidden window or redirected input never wait.
bool should_hold_window(std::uint32_t attached_processes, bool window_visible, bool input_is_console);

}  // namespace vm
