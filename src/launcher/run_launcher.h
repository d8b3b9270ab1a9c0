// The startup sequence: the eight steps of a start, in order.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "start/context.h"

namespace vm {

// The launched application's exit code, or the first step's error. `context` is the start's
// record, filled step by step; the failure report reads where DataDir went from it.
Result<std::uint32_t> run_launcher(LauncherContext& context);

}  // namespace vm
