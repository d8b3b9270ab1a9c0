// Running the application module and passing its exit code through.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "start/context.h"

namespace vm {

Result<std::uint32_t> launch_app(const LauncherContext& context);

}  // namespace vm
