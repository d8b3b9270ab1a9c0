// Starting a child process and waiting for it.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace vm::platform {

enum class StdStream { inherit, null_device };

struct ProcessSpec {
    std::wstring program;                    // the application to run, never searched for
    std::wstring command_line;               // already quoted
    const std::wstring* environment = nullptr;  // a UTF-16 block, or inherit when null
    StdStream std_in = StdStream::inherit;
    StdStream std_out = StdStream::inherit;
    StdStream std_err = StdStream::inherit;
    std::uint32_t creation_flags = 0;          // CreateProcessW flags; the environment is always wide
};

// Starts the child, waits without a time limit and returns its 32-bit exit code; an OS
// error when it cannot be started, waited for or asked for its code.
// - The child inherits its three standard handles and no other handle of the launcher.
// - It runs in the launcher's job, which ends it when the launcher ends, killed or crashed;
//   processes that it starts on purpose to outlive it may break away.
// - While it runs, Ctrl+C and Ctrl+Break in a shared console are the child's alone: the
//   launcher ignores them and waits for the child to end.
Result<std::uint32_t> start_and_wait(const ProcessSpec& spec);

// Whether a child ended because Ctrl+C or Ctrl+Break reached it (the console-interrupt status).
bool ended_by_console_interrupt(std::uint32_t exit_code);

}  // namespace vm::platform
