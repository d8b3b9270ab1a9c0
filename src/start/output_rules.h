// The console line format every step shares, and the text of the failure report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vm {

// A prefixed console line: prefix, one space, the text, a line feed.
std::string prefixed_line(std::string_view text);

// The data folder that the report's last hint tells the user to delete, which resets the
// launcher: the one beside the exe, named as such (also when the start ended before its
// folders were known), another one by its path, or none where no place could hold one.
struct ReportedDataDir {
    enum class Place { beside_exe, elsewhere, none };
    Place place = Place::beside_exe;
    std::string path;  // elsewhere: as shown in messages
};

// The four pieces of the failure report for an already rendered error chain.
std::string failure_report(std::string_view rendered_chain, const ReportedDataDir& data_dir = {});

// The same report as the text of a message box: its lines without the prefix.
std::string failure_box_text(std::string_view rendered_chain, const ReportedDataDir& data_dir = {});

// Whether a failed start keeps its console window until a key is pressed: only when the user
// would otherwise lose the report, that is when the launcher is alone on a window of its own
// (started by a double-click) that is on the screen and reads the keyboard. A shell's
// window, no console, a hidden window or redirected input never wait.
bool should_hold_window(std::uint32_t attached_processes, bool window_visible, bool input_is_console);

}  // namespace vm
