#include "mirrors/network_step.h"

#include <string>

#include "base/text.h"
#include "start/output.h"

namespace vm {
namespace {

struct Attempt {
    const EditionProfile& profile;
    std::string line;  // announces the attempt
};

// One run of the command. With a `reason`, uv's standard error is read on its way to the
// console, and a failure that it names is no network failure: the step ends with it.
Result<std::uint32_t> run_once(std::string_view action, const Command& command, const FailureReason& reason) {
    const std::string context = fill("启动 {} 失败", {action});
    if (!reason) return run_command(command, context);
    auto ended = run_command_relayed(command, context);
    if (!ended) return pass(ended);
    if (ended->exit_code != 0) {
        if (auto why = reason(ended->output)) return fail(fill("{}失败: {}", {action, *why}));
    }
    return ended->exit_code;
}

// The first attempt and, after a non-zero exit, the second, with the line between them.
Result<void> run_twice(std::string_view action, const CommandBuilder& build, const Attempt& first, std::string_view retry_line,
                       const Attempt& second, const FailureReason& reason) {
    for (const Attempt* attempt : {&first, &second}) {
        print_line(attempt->line);
        auto code = run_once(action, build(attempt->profile), reason);
        // A child that cannot be started is no network failure: no second try.
        if (!code) return pass(code);
        if (*code == 0) return {};
        if (attempt == &second) return fail(fill("{}失败（退出码 {}），请检查网络后重试", {action, signed_code(*code)}));
        print_line(retry_line);
    }
    return {};
}

// A step whose source the configuration names: the same source twice.
Result<void> run_configured_step(std::string_view action, const CommandBuilder& build, const EditionProfile& profile,
                                 const FailureReason& reason) {
    const std::string line = fill("使用配置的下载源{} ...", {action});
    return run_twice(action, build, {profile, line}, fill("{}失败（配置的下载源不可达），重试一次 ...", {action}), {profile, line},
                     reason);
}

}  // namespace

Result<void> run_network_step(std::string_view action, const CommandBuilder& build, const EditionProfiles& profiles,
                              const FailureReason& reason) {
    const EditionProfile& chosen = *profiles.chosen;
    const EditionProfile& other = *profiles.other;
    return run_twice(action, build, {chosen, fill("使用{}网络{} ...", {chosen.label, action})},
                     fill("{}失败（{}网络不可达），回退到{}网络重试 ...", {action, chosen.label, other.label}),
                     {other, fill("使用{}网络{} ...", {other.label, action})}, reason);
}

Result<void> run_download_step(std::string_view action, const CommandBuilder& build, NetworkEdition& network, DownloadSource source,
                               const FailureReason& reason) {
    if (network.configures(source)) return run_configured_step(action, build, network.configured_profile(), reason);
    return run_network_step(action, build, network.profiles(), reason);
}

}  // namespace vm
