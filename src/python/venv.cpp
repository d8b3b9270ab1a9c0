#include "python/venv.h"

#include "base/product.h"
#include "base/text.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/temporaries.h"
#include "python/managed_python.h"
#include "python/venv_rules.h"
#include "start/layout.h"
#include "start/output.h"
#include "uv/uv_settings.h"

namespace vm {
namespace {

// What pyvenv.cfg says: nothing when the file cannot be read (a creation cut short), else
// the recorded version, empty when it names none.
std::optional<std::string> recorded_version(const LauncherContext& context) {
    auto config = platform::read_file(join(context.venv_dir, std::wstring(kVenvConfigName)), kVenvConfigLimit);
    if (!config) return std::nullopt;
    return recorded_python_version(*config).value_or(std::string());
}

// One run of uv venv with `profile`'s settings: the edition resolved at start, or, when none
// was needed yet, the default one (the creation needs no network).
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

}  // namespace

bool venv_ready(const LauncherContext& context) {
    if (!platform::exists(context.venv_python)) return false;
    const auto recorded = recorded_version(context);
    return recorded && environment_serves(*recorded, python_version());
}

Result<void> make_venv(const LauncherContext& context, const OfflineFolder& offline, NetworkEdition& network) {
    // An environment whose pyvenv.cfg names another Python (or none) is the old app's; one
    // without a readable pyvenv.cfg is a creation cut short, made again in place.
    const auto recorded = recorded_version(context);
    const bool other_python = recorded && !environment_serves(*recorded, python_version());
    if (other_python) {
        print_line(fill("Python 环境由 Python {} 创建，本程序需要 Python {}，正在重建 ...",
                        {recorded->empty() ? std::string_view("（未知版本）") : std::string_view(*recorded), python_version()}));
    }
    auto python = ensure_managed_python(context, offline, network);
    if (!python) return pass(python);
    const std::wstring set_aside = platform::temporary_name(context.venv_dir, kSetAsideEnding);
    if (other_python) {
        (void)platform::remove_tree(set_aside);
        if (auto moved = platform::move_folder(context.venv_dir, set_aside); !moved) {
            return pass(moved, fill("无法移走旧的 Python 环境 {}", {shown(context.venv_dir)}));
        }
    }
    if (auto made = create_venv(context, *python, network.profile_without_network()); !made) return pass(made);
    // The old environment is of no use any more; what cannot go now goes with a later start.
    if (other_python) (void)platform::remove_tree(set_aside);
    return {};
}

}  // namespace vm
