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

// The first attempt and, after a non-zero exit, the second, with the line between them.
Result<void> run_twice(std::string_view action, const CommandBuilder& build, const Attempt& first, std::string_view retry_line,
                       const Attempt& second) {
    for (const Attempt* attempt : {&first, &second}) {
        print_line(attempt->line);
        auto code = run_command(build(attempt->profile), fill("启动 {} 失败", {action}));
        // A child that cannot be started is no network failure: no second try.
        if (!code) return pass(code);
        if (*code == 0) return {};
        if (attempt == &second) return fail(fill("{}失败（退出码 {}），请检查网络后重试", {action, signed_code(*code)}));
        print_line(retry_line);
    }
    return {};
}

}  // namespace

Result<void> run_network_step(std::string_view action, const CommandBuilder& build, const EditionProfiles& profiles) {
    const EditionProfile& chosen = *profiles.chosen;
    const EditionProfile& other = *profiles.other;
    return run_twice(action, build, {chosen, fill("使用{}网络{} ...", {chosen.label, action})},
                     fill("{}失败（{}网络不可达），回退到{}网络重试 ...", {action, chosen.label, other.label}),
                     {other, fill("使用{}网络{} ...", {other.label, action})});
}

Result<void> run_configured_step(std::string_view action, const CommandBuilder& build, const EditionProfile& profile) {
    const std::string line = fill("使用配置的下载源{} ...", {action});
    return run_twice(action, build, {profile, line}, fill("{}失败（配置的下载源不可达），重试一次 ...", {action}), {profile, line});
}

Result<void> run_download_step(std::string_view action, const CommandBuilder& build, NetworkEdition& network, DownloadSource source) {
    if (network.configures(source)) return run_configured_step(action, build, network.configured_profile());
    return run_network_step(action, build, network.profiles());
}

}  // namespace vm
