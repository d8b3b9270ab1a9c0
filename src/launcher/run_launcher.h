// The startup sequence: the eight steps of a start, in order.
#pragma once

#include <cstdint>

#include "base/error.h"

namespace vm {

// The launched application's exit code, or the first step's error.
Result<std::uint32_t> run_launcher();

}  // namespace vm
