// Standard error, the launcher's only output, and its console.
#pragma once

#include <cstdint>
#include <string_view>

namespace vm::platform {

// Writes UTF-8 text to standard error: as UTF-16 through the console when standard error is
// a console whose output code page is not UTF-8, as the bytes unchanged otherwise; dropped
// silently when there is no valid handle. Never fails.
void write_stderr(std::string_view utf8);

// How many processes share the launcher's console, counted with room for two entries.
std::uint32_t console_process_count();

// Lets go of the console; its window closes when the launcher was alone on it.
void detach_console();

// Whether the launcher has let go of its console: nobody reads its standard error any more,
// and what the user must see needs a window of its own.
bool console_released();

// What a failed start needs to know of its console to decide whether the user can read the
// report before the window goes.
struct ConsoleState {
    std::uint32_t attached_processes = 0;  // counted with room for two entries
    bool window_visible = false;           // the console has a window on the screen
    bool input_is_console = false;         // standard input reads from that console
};
ConsoleState console_state();

// Waits until a key is pressed in the console (Ctrl+C included, which only counts as a key
// here). Returns at once when the console cannot be read.
void wait_for_key();

}  // namespace vm::platform
