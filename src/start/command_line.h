// Command lines as the Microsoft C runtime splits them. `build_command_line` quotes so that
// the child's runtime gets back exactly our arguments; `split_command_line` reads the
// launcher's own command line by the same rules, so the two are inverse.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

// One argument, quoted only when it is empty or holds a space or a tab.
std::wstring quote_argument(std::wstring_view arg);

// The program in double quotes, then each argument after a single space.
std::wstring build_command_line(std::wstring_view program, std::span<const std::wstring> args);

// All elements, the program name first. A missing or empty line has neither.
std::vector<std::wstring> split_command_line(std::wstring_view line);

}  // namespace vm
