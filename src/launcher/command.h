// Running a child process: the one way the launcher starts uv and the application.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/environment_block.h"
#include "launcher/error.h"
#include "platform/process.h"

namespace vm {

using platform::StdStream;

struct Command {
    std::wstring program;  // always a full path ending in ".exe"; never searched for
    std::vector<std::wstring> arguments;
    std::vector<EnvChange> environment_changes;  // applied in order over the launcher's own
    StdStream std_in = StdStream::inherit;
    StdStream std_out = StdStream::inherit;
    StdStream std_err = StdStream::inherit;
    std::uint32_t creation_flags = 0;
};

// Starts the child in the launcher's own folder, waits without a time limit and returns its
// exit code; a non-zero code is the caller's to judge. A child that cannot be started (or
// waited for) gives `context` over the OS error.
Result<std::uint32_t> run_command(const Command& command, std::string_view context);

}  // namespace vm
