// Running a child process: the one way the launcher starts uv and the application.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "start/environment_block.h"

namespace vm {

// What a child gets for one standard stream.
enum class Stream { inherit, null_device };

// The one creation flag a command may ask for: the child gets no console window.
inline constexpr std::uint32_t kCreateNoWindow = 0x08000000;

struct Command {
    std::wstring program;  // always a full path ending in ".exe"; never searched for
    std::vector<std::wstring> arguments;
    std::vector<EnvChange> environment_changes;  // applied in order over the launcher's own
    Stream std_in = Stream::inherit;
    Stream std_out = Stream::inherit;
    Stream std_err = Stream::inherit;
    std::uint32_t creation_flags = 0;  // 0 or kCreateNoWindow
};

// Starts the child in the launcher's own folder, waits without a time limit and returns its
// exit code; a non-zero code is the caller's to judge. A child that cannot be started (or
// waited for) gives `context` over the OS error. A child that ended because the user pressed
// Ctrl+C gives an interrupted error that carries its exit code: the start ends with it.
Result<std::uint32_t> run_command(const Command& command, std::string_view context);

}  // namespace vm
