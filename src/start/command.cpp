#include "start/command.h"

#include "platform/process.h"
#include "platform/process_env.h"
#include "start/command_line.h"

namespace vm {
namespace {

platform::StdStream stream(Stream kind) {
    return kind == Stream::null_device ? platform::StdStream::null_device : platform::StdStream::inherit;
}

}  // namespace

Result<std::uint32_t> run_command(const Command& command, std::string_view context) {
    platform::ProcessSpec spec;
    spec.program = command.program;
    spec.command_line = build_command_line(command.program, command.arguments);
    std::wstring block;
    if (!command.environment_changes.empty()) {
        block = build_environment_block(platform::environment_entries(), command.environment_changes);
        spec.environment = &block;
    }
    spec.std_in = stream(command.std_in);
    spec.std_out = stream(command.std_out);
    spec.std_err = stream(command.std_err);
    spec.creation_flags = command.creation_flags;
    auto code = platform::start_and_wait(spec);
    if (!code) return pass(code, std::string(context));
    // The user pressed Ctrl+C and the child ended for it: the start ends here, with nothing
    // retried or recorded as done.
    if (platform::ended_by_console_interrupt(*code)) return fail(LaunchError::interrupted(*code));
    return *code;
}

}  // namespace vm
