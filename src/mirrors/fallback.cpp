#include "mirrors/fallback.h"

#include <utility>

#include "launcher/output.h"
#include "launcher/text.h"

namespace vm {

Result<void> run_network_step(std::string_view action, const CommandBuilder& build, const LauncherContext& context) {
    const EditionProfile* current = context.profiles[0];
    const EditionProfile* other = context.profiles[1];
    for (bool first_attempt = true;; first_attempt = false) {
        print_line(fill("使用{}网络{} ...", {current->label, action}));
        const auto code = run_command(build(*current), fill("启动 {} 失败", {action}));
        // A child that cannot be started is no network failure: no second try.
        if (!code) return fail(code.error());
        if (*code == 0) return {};
        if (!first_attempt) return fail(fill("{}失败（退出码 {}），请检查网络后重试", {action, signed_code(*code)}));
        print_line(fill("{}失败（{}网络不可达），回退到{}网络重试 ...", {action, current->label, other->label}));
        std::swap(current, other);
    }
}

}  // namespace vm
