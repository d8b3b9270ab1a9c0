// What a failed look-up of a DLL or a function reports, whatever the last error said.
#include <gtest/gtest.h>

#include "platform/system_dlls_rules.h"

namespace vm::platform {
namespace {

TEST(SystemDllLookup, AFailureWithoutAnErrorReportsWhatIsMissing) {
    struct Case { std::uint32_t last_error, missing, reported; };
    constexpr Case kCases[] = {
        {0, kProcedureNotFound, 127},    // GetProcAddress that left the last error alone
        {127, kProcedureNotFound, 127},
        {0, kModuleNotFound, 126},
        {126, kModuleNotFound, 126},
        {193, kModuleNotFound, 193},     // a DLL that is no image of this machine: its own error
        {5, kProcedureNotFound, 5},
    };
    for (const auto& c : kCases) EXPECT_EQ(lookup_error(c.last_error, c.missing), c.reported) << c.last_error;
}

}  // namespace
}  // namespace vm::platform
