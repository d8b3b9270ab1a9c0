#include "sources/locked_install.h"

#include <span>

#include "base/text.h"
#include "mirrors/network_step.h"
#include "offline/offline_folder_rules.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/sha256.h"
#include "sources/locked_install_rules.h"
#include "start/output.h"
#include "uv/uv_settings.h"

namespace vm {
namespace {

// A lock file larger than this is no lock that anyone wrote.
constexpr std::size_t kLockLimit = std::size_t{64} << 20;
constexpr std::string_view kAction = "安装依赖";

// `uv pip sync` of a lock: the environment then holds exactly what the lock lists for this
// interpreter, each file checked against the lock's hash, and an entry without one refused.
Command sync_command(const LauncherContext& context, const EditionProfile& profile, const std::wstring& lock, bool offline) {
    std::vector<std::wstring> arguments{L"pip", L"sync", L"--python", context.venv_python, L"--require-hashes"};
    if (offline) arguments.push_back(L"--offline");
    arguments.push_back(lock);
    Command command = uv_command(context, profile, std::move(arguments));
    // One diagnostic a line, unwrapped: the launcher reads what uv says of the lock.
    command.environment_changes.push_back({L"UV_NO_WRAP", L"1"});
    return command;
}

Result<std::string> digest_of(const std::string& bytes) {
    auto hash = platform::Sha256::create();
    if (!hash) return pass(hash);
    if (auto fed = hash->update(std::as_bytes(std::span(bytes.data(), bytes.size()))); !fed) return pass(fed);
    return hash->finish_hex();
}

// The offline attempt: the folder's copy of the lock, with every file beside it, when it was
// made from this very lock. Whether it installed; a folder that cannot serve says why.
Result<bool> install_offline(const LauncherContext& context, const OfflinePart& wheels, const std::string& lock_bytes,
                             const EditionProfile& profile) {
    const auto folder = reachable_by_uv(wheels.path);
    if (!folder) {
        print_line(offline_unreachable_text("wheels", shown(wheels.path), wheels.folder));
        return false;
    }
    auto digest = digest_of(lock_bytes);
    if (!digest) return pass(digest);
    const std::wstring offline_lock = join(*folder, kOfflineLockFile);
    auto recorded = platform::read_file(join(*folder, kOfflineLockSource), 1024);
    if (!recorded || !offline_lock_matches(*recorded, *digest) || !platform::exists(offline_lock)) {
        print_line(fill("离线目录 {} 的 wheels 不是按这份 {} 打包的，改用网络 ...", {wheels.folder, kLockFileShown}));
        return false;
    }
    return run_offline_attempt(kAction, sync_command(context, profile, offline_lock, true), wheels.folder, lock_refusal);
}

}  // namespace

Result<void> install_locked(const LauncherContext& context, const OfflineFolder& offline, NetworkEdition& network,
                            const std::wstring& lock) {
    auto lock_bytes = platform::read_file(lock, kLockLimit);
    if (!lock_bytes) return pass(lock_bytes, fill("无法读取锁文件 {}", {shown(lock)}));

    bool installed = false;
    if (const auto wheels = offline.wheels()) {
        auto offline_install = install_offline(context, *wheels, *lock_bytes, network.profile_without_network());
        if (!offline_install) return pass(offline_install);
        installed = *offline_install;
    }
    if (!installed) {
        const auto build = [&context, &lock](const EditionProfile& profile) { return sync_command(context, profile, lock, false); };
        if (auto online = run_download_step(kAction, build, network, DownloadSource::index, lock_refusal); !online) {
            return pass(online);
        }
    }

    // The app from its sources, built with the backend that the lock installed and nothing
    // else: no dependency resolved, no build environment fetched, no network.
    const Command app = uv_command(context, network.profile_without_network(),
                                   {L"pip", L"install", L"--python", context.venv_python, L"--no-deps", L"--no-build-isolation",
                                    L"--offline", context.app_dir});
    auto code = run_command(app, fill("启动 {} 失败", {kAction}));
    if (!code) return pass(code);
    if (*code != 0) {
        return fail(fill("安装 app 失败（uv 退出码 {}）：它的构建后端（pyproject.toml 的 [build-system] requires）须列在 {} 中",
                         {signed_code(*code), kLockFileShown}));
    }
    return {};
}

}  // namespace vm
