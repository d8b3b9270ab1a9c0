#include "start/command.h"

#include "base/text.h"
#include "platform/child_output.h"
#include "platform/console.h"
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

// How much of a relayed standard error is kept for the caller to read.
constexpr std::size_t kRelayedTail = 64 * 1024;

// Passes what the child writes on to the launcher's standard error, a whole line at a time
// (so that a character is never split between two writes), and keeps the end of it.
class Relay {
public:
    void feed(std::string_view bytes) {
        pending_.append(bytes);
        if (const auto end = pending_.rfind('\n'); end != std::string::npos) {
            platform::write_stderr(std::string_view(pending_).substr(0, end + 1));
            pending_.erase(0, end + 1);
        }
        tail_.append(bytes);
        if (tail_.size() > kRelayedTail) tail_.erase(0, tail_.size() - kRelayedTail);
    }
    // Once the child has ended: the last line, if it had no line end, and what was kept.
    std::string finish() {
        if (!pending_.empty()) platform::write_stderr(pending_);
        pending_.clear();
        return std::move(tail_);
    }

private:
    std::string pending_;
    std::string tail_;
};

}  // namespace

Result<std::uint32_t> run_command(const Command& command, std::string_view context) {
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

Result<RelayedEnd> run_command_relayed(const Command& command, std::string_view context) {
    Relay relay;
    auto reading = platform::ChildOutput::open([&relay](platform::ChildStream, std::string_view bytes) { relay.feed(bytes); },
                                               platform::ChildStreams::error);
    if (!reading) return pass(reading, std::string(context));
    Command relayed = command;
    relayed.std_err = Stream::captured;
    relayed.captured_by = &*reading;
    auto code = run_command(relayed, context);
    std::string output = relay.finish();
    if (!code) return pass(code);
    return RelayedEnd{*code, std::move(output)};
}

}  // namespace vm
