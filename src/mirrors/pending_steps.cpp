// Slots of steps that this build does not have yet.
#include "mirrors/fallback.h"
#include "mirrors/resolution.h"

#include "launcher/output.h"
#include "launcher/text.h"

namespace vm {

EditionChoice resolve_edition(const std::wstring&, const std::wstring&) { return {}; }

// Stand-in until the edition fallback lands: the same messages and the one retry with the
// other edition, so that the steps built on it run end to end.
Result<void> run_network_step(std::string_view action, const CommandBuilder& build, const LauncherContext& context) {
    const std::string context_text = fill("启动 {} 失败", {action});
    std::uint32_t code = 0;
    for (std::size_t attempt = 0; attempt < 2; ++attempt) {
        const EditionProfile& profile = *context.profiles[attempt];
        if (attempt == 1) {
            print_line(fill("{}失败（{}网络不可达），回退到{}网络重试 ...", {action, context.profiles[0]->label, profile.label}));
        }
        print_line(fill("使用{}网络{} ...", {profile.label, action}));
        auto ran = run_command(build(profile), context_text);
        if (!ran) return fail(std::move(ran.error()));
        if (*ran == 0) return {};
        code = *ran;
    }
    return fail(fill("{}失败（退出码 {}），请检查网络后重试", {action, signed_code(code)}));
}

}  // namespace vm
