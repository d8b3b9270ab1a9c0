#include "sources/dependency_sync.h"

#include "base/text.h"
#include "mirrors/network_step.h"
#include "offline/offline_folder_rules.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "sources/fingerprint.h"
#include "sources/locked_install.h"
#include "sources/locked_install_rules.h"
#include "sources/source_stamp.h"
#include "start/output.h"
#include "uv/uv_settings.h"

namespace vm {
namespace {

// Whether the stamp file holds exactly `stamp`. Read only as far as the stamp reaches, and a
// byte more: a longer file simply differs, however large it is. Missing, unreadable or not
// UTF-8 counts as empty.
bool stamp_is(const std::wstring& stamp_file, const std::string& stamp) {
    auto stored = platform::read_file(stamp_file, stamp.size() + 1);
    const std::string previous = stored && is_valid_utf8(*stored) ? *stored : std::string();
    return previous == stamp;
}

// The offline attempt: the wheels shipped beside the exe and nothing else, so that uv
// neither asks an index nor builds the app with anything but the shipped backend.
Result<bool> install_offline(const LauncherContext& context, const OfflinePart& wheels, const EditionProfile& profile) {
    const Command command = uv_command(context, profile,
                                       {L"pip", L"install", L"--offline", L"--no-index", L"--find-links", wheels.path, L"--python",
                                        context.venv_python, context.app_dir});
    return run_offline_attempt("安装依赖", command, wheels.folder);
}

// Written only after an install, so a failed install is tried again at the next start;
// flushed and renamed into place, so that a crash cannot leave a stamp the next start would
// trust.
Result<void> write_stamp(const std::wstring& stamp_file, const std::string& stamp) {
    if (auto written = platform::replace_file(stamp_file, stamp); !written) return pass(written);
    print_line("依赖安装完成");
    return {};
}

}  // namespace

Result<void> sync_dependencies(const LauncherContext& context, const OfflineFolder& offline, NetworkEdition& network,
                               PreparationLock& preparation) {
    auto fingerprint = fingerprint_sources(context.app_dir, source_index_file(context.venv_dir));
    if (!fingerprint) return pass(fingerprint);
    const std::string stamp = stamp_text(context.app_dir, fingerprint->hash);
    const std::wstring stamp_file = join(context.venv_dir, L"app.stamp");
    if (stamp_is(stamp_file, stamp)) return {};
    preparation.hold();
    if (stamp_is(stamp_file, stamp)) return {};

    print_line("正在安装依赖（首次运行或 app 源码变化）...");
    if (const std::wstring lock = join(context.app_dir, kLockFile); platform::exists(lock)) {
        if (auto locked = install_locked(context, offline, network, lock); !locked) return pass(locked);
        return write_stamp(stamp_file, stamp);
    }
    bool installed = false;
    if (const auto wheels = offline.wheels()) {
        if (auto folder = reachable_by_uv(wheels->path)) {
            auto offline_install = install_offline(context, {std::move(*folder), wheels->folder}, network.profile_without_network());
            if (!offline_install) return pass(offline_install);
            installed = *offline_install;
        } else {
            print_line(offline_unreachable_text("wheels", shown(wheels->path), wheels->folder));
        }
    }
    if (!installed) {
        const auto build = [&context](const EditionProfile& profile) {
            return uv_command(context, profile, {L"pip", L"install", L"--python", context.venv_python, context.app_dir});
        };
        if (auto online = run_download_step("安装依赖", build, network, DownloadSource::index); !online) return pass(online);
    }

    return write_stamp(stamp_file, stamp);
}

}  // namespace vm
