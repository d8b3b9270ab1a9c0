#include "start/command.h"

#include "base/text.h"
#include "platform/os_error.h"
#include "platform/process.h"
#include "platform/process_env.h"
#include "start/command_line.h"
#include "start/output.h"

namespace vm {
namespace {

platform::StdStream stream(Stream kind) {
    switch (kind) {
        case Stream::null_device: return platform::StdStream::null_device;
        case Stream::captured: return platform::StdStream::captured;
        case Stream::inherit: break;
    }
    return platform::StdStream::inherit;
}

platform::ChildRole role(ChildRole kind) {
    switch (kind) {
        case ChildRole::console_app: return platform::ChildRole::console_app;
        case ChildRole::windowed_app: return platform::ChildRole::windowed_app;
        case ChildRole::tool: break;
    }
    return platform::ChildRole::tool;
}

Result<std::uint32_t> run(const Command& command, std::string_view context, std::string* relayed_err) {
    platform::ProcessSpec spec;
    spec.program = command.program;
    spec.command_line = build_command_line(command.program, command.arguments);
    std::wstring block;
    if (!command.environment_changes.empty() || !command.environment_removals.empty()) {
        block = build_environment_block(platform::environment_entries(), command.environment_changes, command.environment_removals);
        spec.environment = &block;
    }
    spec.std_in = stream(command.std_in);
    spec.std_out = stream(command.std_out);
    spec.std_err = stream(command.std_err);
    spec.captured_by = command.captured_by;
    spec.creation_flags = command.creation_flags;
    spec.role = role(command.role);
    spec.relayed_err = relayed_err;
    // The app ends with a killed launcher only through its job; without it, the user is told.
    if (command.role != ChildRole::tool) {
        spec.outside_job = [](const LaunchError& why) {
            print_line(fill("提示：应用未能放入启动器的作业（{}），启动器被结束时应用不会随之结束", {platform::describe(why)}));
        };
    }
    auto ended = platform::start_and_wait(spec);
    if (!ended) return pass(ended, std::string(context));
    // The user pressed Ctrl+C: the start ends here, with nothing retried or recorded as done,
    // even when uv caught the event and ended as if a download had failed (1, 2) or as if
    // its step were done (0). The app's own code passes through as it is.
    if (ended->interrupted) {
        const bool tool_claims_success = command.role == ChildRole::tool && ended->exit_code == 0;
        return fail(LaunchError::interrupted(tool_claims_success ? platform::console_interrupt_exit_code() : ended->exit_code));
    }
    return ended->exit_code;
}

}  // namespace

Result<std::uint32_t> run_command(const Command& command, std::string_view context) { return run(command, context, nullptr); }

Result<RelayedEnd> run_command_relayed(const Command& command, std::string_view context) {
    RelayedEnd end;
    auto code = run(command, context, &end.output);
    if (!code) return pass(code);
    end.exit_code = *code;
    return end;
}

}  // namespace vm
