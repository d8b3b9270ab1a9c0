// OS error texts and the display form of a LaunchError.
#pragma once

#include <cstdint>
#include <string>

#include "launcher/error.h"

namespace vm::platform {

// The system's message text for the code, trailing white space removed, then
// " (os error N)". A code without a text (WinHTTP's under Wine) shows the code alone.
std::string os_error_text(std::uint32_t code);

// The error's whole chain as shown to the user.
std::string describe(const LaunchError& error);

}  // namespace vm::platform
