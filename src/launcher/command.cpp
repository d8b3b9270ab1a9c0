#include "launcher/command.h"

#include "launcher/command_line.h"
#include "platform/process_env.h"

namespace vm {

Result<std::uint32_t> run_command(const Command& command, std::string_view context) {
    platform::ProcessSpec spec;
    spec.program = command.program;
    spec.command_line = build_command_line(command.program, command.arguments);
    std::wstring block;
    if (!command.environment_changes.empty()) {
        block = build_environment_block(platform::environment_entries(), command.environment_changes);
        spec.environment = &block;
    }
    spec.std_in = command.std_in;
    spec.std_out = command.std_out;
    spec.std_err = command.std_err;
    spec.creation_flags = command.creation_flags;
    auto code = platform::start_and_wait(spec);
    if (!code) return fail(std::move(code.error()).context(std::string(context)));
    return *code;
}

}  // namespace vm
