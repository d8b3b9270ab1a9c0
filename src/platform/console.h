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

}  // namespace vm::platform
