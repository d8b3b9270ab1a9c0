// Starting a child process and waiting for it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/error.h"

namespace vm::platform {

// `captured`: into the pipes of ProcessSpec::captured_by, which the launcher reads while it
// waits for the child.
enum class StdStream { inherit, null_device, captured };

class ChildOutput;

// What a child is to the launcher: it decides the job the child runs in, and so what ends it
// and what becomes of the processes it starts. Every child ends when the launcher ends,
// killed or crashed.
enum class ChildRole {
    // A tool working for the start (uv): what it starts stays in its job and ends with it,
    // unless it is started on purpose to break away.
    tool,
    // The app in the launcher's console: what it starts is outside its job and outlives the
    // app and the launcher (a browser, an editor, an updater). A console closed under it ends
    // it with the launcher, as it ends every program on that console.
    console_app,
    // The app apart from the launcher's console (windowless): as console_app, and a console
    // closed under the launcher (window closed, logoff, shutdown) ends only the launcher.
    windowed_app,
};

struct ProcessSpec {
    std::wstring program;                    // the application to run, never searched for
    std::wstring command_line;               // already quoted
    const std::wstring* environment = nullptr;  // a UTF-16 block, or inherit when null
    StdStream std_in = StdStream::inherit;
    StdStream std_out = StdStream::inherit;
    StdStream std_err = StdStream::inherit;
    std::uint32_t creation_flags = 0;          // CreateProcessW flags; the environment is always wide
    ChildRole role = ChildRole::tool;
    // Called when the child exists but could not be put in the job of its role, before it
    // runs, with the system's reason: it will not end with a killed launcher.
    std::function<void(const LaunchError&)> outside_job;
    ChildOutput* captured_by = nullptr;  // for standard output or error of kind `captured`
};

struct ChildEnd {
    std::uint32_t exit_code = 0;
    // Ctrl+C or Ctrl+Break reached the launcher's console while the child ran, or the child
    // ended with the console-interrupt status: the user meant to stop, whatever the code says.
    bool interrupted = false;
};

// Starts the child, waits without a time limit and returns how it ended; an OS error when it
// cannot be started, waited for or asked for its code.
// - The child inherits its three standard handles and no other handle of the launcher.
// - It runs in the job of its role (above), made inside it where the system allows, else
//   assigned to it before it runs; where neither works, it runs without (`outside_job`).
// - While it runs, Ctrl+C and Ctrl+Break in a shared console are the child's alone: the
//   launcher notes them and waits for the child to end.
// - With standard output or error captured, the wait reads them (ChildOutput::wait_for).
Result<ChildEnd> start_and_wait(const ProcessSpec& spec);

// The exit code of a console process that Ctrl+C or Ctrl+Break ended (STATUS_CONTROL_C_EXIT).
std::uint32_t console_interrupt_exit_code();

}  // namespace vm::platform
