#include "mirrors/network_step.h"

#include <utility>

#include "base/text.h"
#include "start/output.h"

namespace vm {

Result<void> run_network_step(std::string_view action, const CommandBuilder& build, const EditionProfiles& profiles) {
    const EditionProfile* current = profiles.chosen;
    const EditionProfile* other = profiles.other;
    for (bool first_attempt = true;; first_attempt = false) {
        print_line(fill("使用{}网络{} ...", {current->label, action}));
        auto code = run_command(build(*current), fill("启动 {} 失败", {action}));
        // A child that cannot be started is no network failure: no second try.
        if (!code) return pass(code);
        if (*code == 0) return {};
        if (!first_attempt) return fail(fill("{}失败（退出码 {}），请检查网络后重试", {action, signed_code(*code)}));
        print_line(fill("{}失败（{}网络不可达），回退到{}网络重试 ...", {action, current->label, other->label}));
        std::swap(current, other);
    }
}

}  // namespace vm
