// Console lines of the steps; everything goes to standard error.
#pragma once

#include <string_view>

namespace vm {

// "[Vellumorph] " + text + line feed.
void print_line(std::string_view text);

// A line without the prefix (warnings, notes, download progress).
void print_plain_line(std::string_view text);

}  // namespace vm
