#include "python/managed_python.h"

#include "base/path_order.h"
#include "base/product.h"
#include "base/text.h"
#include "mirrors/network_step.h"
#include "offline/offline_folder_rules.h"
#include "platform/listing.h"
#include "platform/paths.h"
#include "python/managed_python_rules.h"
#include "start/layout.h"
#include "start/output.h"
#include "uv/uv_settings.h"

namespace vm {

Result<std::wstring> ensure_managed_python(const LauncherContext& context, const OfflineFolder& offline, NetworkEdition& network) {
    const std::string_view version = python_version();
    print_line(fill("正在安装 Python {}（首次约 1~3 分钟，取决于网络）...", {version}));
    const auto build = [&context, version](const EditionProfile& profile) {
        Command command = uv_command(context, profile, {L"python", L"install", to_utf16(version)});
        // A private interpreter: no shim in the user's profile, no registry entries.
        command.environment_changes.push_back({L"UV_PYTHON_INSTALL_BIN", L"0"});
        command.environment_changes.push_back({L"UV_PYTHON_INSTALL_REGISTRY", L"0"});
        return command;
    };
    if (const auto tree = offline.python_mirror()) {
        if (const auto mirror = offline.python_mirror_url()) {
            // The same call with the shipped tree as the interpreter mirror; uv checks the
            // build it finds there as it checks a download, against the digest the pack
            // recorded when the folder says which build it holds.
            EditionProfile shipped = network.profile_without_network();
            shipped.python_mirror = mirror->url;
            Command command = build(shipped);
            if (const auto downloads = offline.python_downloads()) {
                command.environment_changes.push_back({L"UV_PYTHON_DOWNLOADS_JSON_URL", *downloads});
            }
            auto installed = run_offline_attempt(fill("安装 Python {}", {version}), command, mirror->folder);
            if (!installed) return pass(installed);
            if (*installed) return find_managed_python(python_install_dir(context.data_dir));
        } else {
            print_line(offline_unreachable_text("python", shown(tree->path), tree->folder));
        }
    }
    if (auto installed = run_download_step(fill("下载安装 Python {}", {version}), build, network, DownloadSource::python_mirror);
        !installed) {
        return pass(installed);
    }
    return find_managed_python(python_install_dir(context.data_dir));
}

Result<std::wstring> find_managed_python(const std::wstring& python_install_dir) {
    std::vector<std::wstring> candidates;
    if (auto entries = platform::list_directory(python_install_dir)) {
        for (const auto& entry : *entries) {
            // Only a folder can hold python.exe (uv's lock and ignore files lie here too):
            // not looking inside the others spares an open each on every start.
            if (!entry.is_directory) continue;
            // Interpreters of other versions stay beside this one after the app moved on
            // to another Python; they are not the app's.
            const auto version = interpreter_folder_version(entry.name);
            if (!version || !python_version_serves(*version, python_version())) continue;
            std::wstring candidate = join(join(python_install_dir, entry.name), L"python.exe");
            if (platform::exists(candidate)) candidates.push_back(std::move(candidate));
        }
    }
    if (candidates.empty()) {
        return fail(fill("数据目录内未找到托管 Python（{}），安装可能不完整", {shown(python_install_dir)}));
    }
    sort_paths(candidates);
    return std::move(candidates.front());
}

}  // namespace vm
