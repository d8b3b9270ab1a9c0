#include "python/managed_python.h"

#include "base/path_order.h"
#include "base/product.h"
#include "base/text.h"
#include "mirrors/network_step.h"
#include "platform/listing.h"
#include "platform/paths.h"
#include "start/layout.h"
#include "start/output.h"
#include "uv/uv_settings.h"

namespace vm {
namespace {

constexpr std::string_view kPythonVersion = "3.13";

}  // namespace

Result<std::wstring> ensure_managed_python(const LauncherContext& context, const OfflineFolder& offline, NetworkEdition& network) {
    print_line(fill("正在安装 Python {}（首次约 1~3 分钟，取决于网络）...", {kPythonVersion}));
    const auto build = [&context](const EditionProfile& profile) {
        Command command = uv_command(context, profile, {L"python", L"install", to_utf16(kPythonVersion)});
        // A private interpreter: no shim in the user's profile, no registry entries.
        command.environment_changes.push_back({L"UV_PYTHON_INSTALL_BIN", L"0"});
        command.environment_changes.push_back({L"UV_PYTHON_INSTALL_REGISTRY", L"0"});
        return command;
    };
    if (const auto mirror = offline.python_mirror_url()) {
        // The same call with the shipped tree as the interpreter mirror; uv checks the build
        // it finds there as it checks a download.
        EditionProfile shipped = network.profile_without_network();
        shipped.python_mirror = mirror->url;
        auto installed = run_offline_attempt(fill("安装 Python {}", {kPythonVersion}), build(shipped), mirror->folder);
        if (!installed) return pass(installed);
        if (*installed) return find_managed_python(python_install_dir(context.data_dir));
    }
    if (auto installed = run_download_step(fill("下载安装 Python {}", {kPythonVersion}), build, network, DownloadSource::python_mirror);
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
