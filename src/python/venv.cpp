#include "python/venv.h"

#include "base/text.h"
#include "platform/paths.h"
#include "start/output.h"
#include "uv/uv_settings.h"

namespace vm {

bool venv_ready(const LauncherContext& context) {
    return platform::exists(context.venv_python) && platform::exists(join(context.venv_dir, L"pyvenv.cfg"));
}

Result<void> create_venv(const LauncherContext& context, const std::wstring& managed_python, const EditionProfile& profile) {
    // Not a network step: one run, never with the other edition. The flag lets
    // uv rebuild a VenvDir that lost its interpreter in place instead of refusing it.
    const Command command =
        uv_command(context, profile, {L"venv", L"--python", managed_python, L"--allow-existing", context.venv_dir});
    auto code = run_command(command, "启动 uv venv 失败");
    if (!code) return pass(code);
    if (*code != 0 || !venv_ready(context)) {
        return fail(fill("Python 环境创建失败（uv venv 退出码 {}）", {signed_code(*code)}));
    }
    print_line(fill("Python 环境就绪: {}", {shown(context.venv_dir)}));
    return {};
}

}  // namespace vm
