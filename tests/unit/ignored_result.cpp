// A caller that drops a step's Result must not compile (tests/CMakeLists.txt compiles this
// file twice: as it is, which must fail, and with the Result consumed, which must pass).
#include "base/error.h"

namespace {

vm::Result<void> step() { return vm::fail("failed"); }

}  // namespace

int main() {
#ifdef CONSUMED
    (void)step();
#else
    step();
#endif
    return 0;
}
