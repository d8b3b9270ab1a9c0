#include "mirrors/network_step.h"

#include <utility>

#include "base/text.h"
#include "start/output.h"

namespace vm {

namespace {

Result<void> run_attempts(std::string_view action, const CommandBuilder& build, const EditionProfiles& profiles,
                          const FailureReason* reason) {
    const EditionProfile* current = profiles.chosen;
    const EditionProfile* other = profiles.other;
    for (bool first_attempt = true;; first_attempt = false) {
        print_line(fill("使用{}网络{} ...", {current->label, action}));
        const Command command = build(*current);
        const std::string context = fill("启动 {} 失败", {action});
        Result<std::uint32_t> code = 0u;
        if (reason != nullptr) {
            auto ended = run_command_relayed(command, context);
            if (!ended) return pass(ended);
            if (ended->exit_code != 0) {
                if (auto why = (*reason)(ended->output)) return fail(fill("{}失败: {}", {action, *why}));
            }
            code = ended->exit_code;
        } else {
            code = run_command(command, context);
        }
        // A child that cannot be started is no network failure: no second try.
        if (!code) return pass(code);
        if (*code == 0) return {};
        if (!first_attempt) return fail(fill("{}失败（退出码 {}），请检查网络后重试", {action, signed_code(*code)}));
        print_line(fill("{}失败（{}网络不可达），回退到{}网络重试 ...", {action, current->label, other->label}));
        std::swap(current, other);
    }
}

}  // namespace

Result<void> run_network_step(std::string_view action, const CommandBuilder& build, const EditionProfiles& profiles) {
    return run_attempts(action, build, profiles, nullptr);
}

Result<void> run_network_step(std::string_view action, const CommandBuilder& build, const EditionProfiles& profiles,
                              const FailureReason& reason) {
    return run_attempts(action, build, profiles, &reason);
}

}  // namespace vm
