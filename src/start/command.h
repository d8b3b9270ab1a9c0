// Running a child process: the one way the launcher starts uv and the application.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "start/environment_block.h"

namespace vm {

namespace platform {
class ChildOutput;
}

// What a child gets for one standard stream: the launcher's own, the null device, or a pipe
// of Command::captured_by, read by the launcher while it waits for the child.
enum class Stream { inherit, null_device, captured };

// The one creation flag a command may ask for: the child gets no console window.
inline constexpr std::uint32_t kCreateNoWindow = 0x08000000;

// What the child is to the launcher. Every child ends when the launcher ends, killed or
// crashed; the role decides what becomes of the processes that the child starts.
enum class ChildRole {
    tool,          // uv: what it starts ends with it, unless started on purpose to break away
    console_app,   // the app in the launcher's console: what it starts is its own and outlives it
    windowed_app,  // the app without a console: as console_app, and a console closed under the
                   // launcher (window, logoff, shutdown) ends the launcher but not the app
};

struct Command {
    std::wstring program;  // always a full path ending in ".exe"; never searched for
    std::vector<std::wstring> arguments;
    std::vector<EnvChange> environment_changes;  // applied in order over the launcher's own
    std::vector<std::wstring> environment_removals;  // the launcher's variables the child does not get
    Stream std_in = Stream::inherit;
    Stream std_out = Stream::inherit;
    Stream std_err = Stream::inherit;
    std::uint32_t creation_flags = 0;  // 0 or kCreateNoWindow
    ChildRole role = ChildRole::tool;
    platform::ChildOutput* captured_by = nullptr;  // for std_out or std_err of kind `captured`
};

// Starts the child in the launcher's own folder, waits without a time limit and returns its
// exit code; a non-zero code is the caller's to judge. A child that cannot be started (or
// waited for) gives `context` over the OS error. When the user pressed Ctrl+C or Ctrl+Break
// while the child ran, whatever the child made of it, the result is an interrupted error and
// the start ends with its code: the child's, except that a tool that caught the interrupt and
// still exited 0 gives the console-interrupt status, since nothing was launched.
Result<std::uint32_t> run_command(const Command& command, std::string_view context);

// How a tool ended, with the end of what it wrote to standard error.
struct RelayedEnd {
    std::uint32_t exit_code = 0;
    std::string output;
};

// run_command, with the child's standard error read by the launcher on its way to the
// launcher's own (where it appears line by line, as the child writes it).
Result<RelayedEnd> run_command_relayed(const Command& command, std::string_view context);

// What a failed tool's output says that no retry elsewhere can mend (a file that does not
// match its lock): that reason, as a line for the user; nothing when the failure may be the
// network's.
using FailureReason = std::function<std::optional<std::string>(std::string_view output)>;

}  // namespace vm
