// OS error texts, the display form of a LaunchError, and the failure of the last OS call.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace vm::platform {

// The system's message text for the code, trailing white space removed, then
// " (os error N)". A code without a text (WinHTTP's under Wine) shows the code alone.
std::string os_error_text(std::uint32_t code);

// The error's whole chain as shown to the user.
std::string describe(const LaunchError& error);

// The calling thread's last OS error as a failure. Call it right after the call that
// failed, before anything else can overwrite the code.
std::unexpected<LaunchError> last_error();

}  // namespace vm::platform
