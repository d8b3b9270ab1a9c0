// What a failed look-up of a system DLL or of one of its functions reports. The loader may
// fail without setting the last error (GetProcAddress does so on some systems): the look-up
// failed all the same, and the report names what is missing instead of "success". Pure and
// header-only, so that the rule is tested on codes that the loader cannot be made to give.
#pragma once

#include <cstdint>

namespace vm::platform {

inline constexpr std::uint32_t kModuleNotFound = 126;     // ERROR_MOD_NOT_FOUND
inline constexpr std::uint32_t kProcedureNotFound = 127;  // ERROR_PROC_NOT_FOUND

// The error of a look-up that found nothing: the last error, or `missing` where it is 0.
constexpr std::uint32_t lookup_error(std::uint32_t last_error, std::uint32_t missing) {
    return last_error != 0 ? last_error : missing;
}

}  // namespace vm::platform
