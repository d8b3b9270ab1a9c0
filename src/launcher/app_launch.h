// Running the application module and passing its exit code through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/context.h"
#include "launcher/error.h"

namespace vm {

Result<std::uint32_t> launch_app(const LauncherContext& context);

// The launcher's own arguments: its command line split by the C runtime's rules, without
// the program name.
std::vector<std::wstring> launcher_arguments();

}  // namespace vm
