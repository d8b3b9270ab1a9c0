#include "offline/offline_folder.h"

#include "base/text.h"
#include "base/uv_release.h"
#include "offline/offline_folder_rules.h"
#include "platform/listing.h"
#include "platform/paths.h"
#include "start/output.h"

namespace vm {
namespace {

std::optional<std::wstring> part(const OfflineFolder& folder, std::wstring_view name) {
    if (!folder.present()) return std::nullopt;
    std::wstring path = join(folder.dir, name);
    if (!platform::exists(path)) return std::nullopt;
    return path;
}

}  // namespace

std::optional<std::wstring> OfflineFolder::uv_archive() const { return part(*this, to_utf16(kUvAssetName)); }
std::optional<std::wstring> OfflineFolder::python_mirror() const { return part(*this, kOfflinePythonFolder); }
std::optional<std::wstring> OfflineFolder::wheels() const { return part(*this, kOfflineWheelsFolder); }

std::optional<std::wstring> OfflineFolder::python_downloads() const {
    const auto mirror = python_mirror();
    if (!mirror) return std::nullopt;
    std::wstring list = join(*mirror, kOfflinePythonDownloads);
    if (!platform::exists(list)) return std::nullopt;
    return list;
}

std::optional<std::string> OfflineFolder::python_mirror_url() const {
    const auto mirror = python_mirror();
    if (!mirror) return std::nullopt;
    const auto form = reachable_by_uv(*mirror);
    return form ? file_url(*form) : std::nullopt;
}

std::optional<std::wstring> reachable_by_uv(const std::wstring& path) {
    if (file_url(path)) return path;
    // A form that no URL names as it stands (a volume path): its drive-letter form may.
    auto canonical = platform::final_path(path);
    if (canonical && file_url(*canonical)) return std::move(*canonical);
    return std::nullopt;
}

OfflineFolder find_offline_folder(const std::wstring& exe_dir) {
    const std::wstring dir = join(exe_dir, kOfflineFolderName);
    if (!platform::exists(dir)) return {};
    // Listing it is what tells a usable folder from a file or a folder closed to this account.
    if (!platform::list_directory(dir)) {
        print_plain_line(fill("警告: 离线目录 {} 不是可读取的文件夹，已忽略", {shown(dir)}));
        return {};
    }
    return {dir};
}

Result<bool> run_offline_attempt(std::string_view action, const Command& command) {
    print_line(offline_attempt_text(action));
    auto code = run_command(command, fill("启动 {} 失败", {action}));
    if (!code) return pass(code);
    if (*code == 0) return true;
    print_line(offline_exit_text(action, *code));
    return false;
}

Result<bool> run_offline_attempt(std::string_view action, const Command& command, const FailureReason& reason) {
    print_line(offline_attempt_text(action));
    auto ended = run_command_relayed(command, fill("启动 {} 失败", {action}));
    if (!ended) return pass(ended);
    if (ended->exit_code == 0) return true;
    if (auto why = reason(ended->output)) {
        print_line(offline_failure_text(action, *why));
    } else {
        print_line(offline_exit_text(action, ended->exit_code));
    }
    return false;
}

}  // namespace vm
