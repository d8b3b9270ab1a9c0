// The wall-clock time, as the user's clock shows it.
#pragma once

#include <string>

namespace vm::platform {

// The local time now, "2025-01-31 08:05:09".
std::string local_time_text();

}  // namespace vm::platform
