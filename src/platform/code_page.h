// The system's ANSI code page: the encoding in which a program writes text to a file or a
// pipe unless told otherwise (a Python app among them).
#pragma once

#include <string>
#include <string_view>

namespace vm::platform {

// UTF-8 text in that code page; a character it lacks becomes '?'.
std::string to_system_code_page(std::string_view utf8);

// Bytes in that code page as UTF-8.
std::string from_system_code_page(std::string_view bytes);

}  // namespace vm::platform
