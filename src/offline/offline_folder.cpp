/*
 * Finds the offline folders and serves each step's parts from them, first the folder beside the
 * exe and then the configured one. The configured folder is checked lazily, and the result is kept
 * in elsewhere_usable. python_mirror_url turns the mirror into a file URL that uv reads back as
 * the same folder. run_offline_attempt runs one offline uv command and reports whether it
 * succeeded, printing the hand-off line after a non-zero exit.
 */
#include "offline/offline_folder.h"

#include "base/text.h"
#include "base/uv_release.h"
#include "platform/listing.h"
#include "platform/paths.h"
#include "start/output.h"

namespace vm {
namespace {

// Listing it is what tells a usable folder from a file or a folder closed to this account.
bool readable_folder(const std::wstring& dir) {
    if (platform::list_directory(dir)) return true;
    print_plain_line(fill("警告: 离线目录 {} 不是可读取的文件夹，已忽略", {shown(dir)}));
    return false;
}

std::optional<OfflinePart> part(const OfflineFolder& folder, std::wstring_view name) {
    if (folder.present()) {
        std::wstring path = join(folder.dir, name);
        // Each part is looked up on its own, so the uv archive can come from one folder and the
        // wheels from the other.
        if (platform::exists(path)) return OfflinePart{std::move(path), std::string(kOfflineFolderShown)};
    }
    if (folder.elsewhere.empty()) return std::nullopt;
    // The configured folder is listed only on the first lookup that reaches it. The mutable cache
    // means a folder that fails warns once and is skipped for every later part.
    if (!folder.elsewhere_usable) folder.elsewhere_usable = readable_folder(folder.elsewhere);
    if (!*folder.elsewhere_usable) return std::nullopt;
    std::wstring path = join(folder.elsewhere, name);
    if (!platform::exists(path)) return std::nullopt;
    return OfflinePart{std::move(path), shown(folder.elsewhere)};
}

}  // namespace

std::optional<OfflinePart> OfflineFolder::uv_archive() const { return part(*this, to_utf16(kUvAssetName)); }
std::optional<OfflinePart> OfflineFolder::python_mirror() const { return part(*this, kOfflinePythonFolder); }
std::optional<OfflinePart> OfflineFolder::wheels() const { return part(*this, kOfflineWheelsFolder); }

std::optional<std::wstring> OfflineFolder::python_downloads() const {
    const auto mirror = python_mirror();
    if (!mirror) return std::nullopt;
    std::wstring list = join(mirror->path, kOfflinePythonDownloads);
    if (!platform::exists(list)) return std::nullopt;
    return list;
}

std::optional<OfflineMirror> OfflineFolder::python_mirror_url() const {
    const auto mirror = python_mirror();
    if (!mirror) return std::nullopt;
    const auto form = reachable_by_uv(mirror->path);
    if (!form) return std::nullopt;
    // reachable_by_uv returns only a form that file_url accepted, so dereferencing its URL here
    // cannot meet an empty optional.
    return OfflineMirror{*file_url(*form), mirror->folder};
}

std::optional<std::wstring> reachable_by_uv(const std::wstring& path) {
    if (file_url(path)) return path;
    // A form that no URL names as it stands (a volume path): its drive-letter form may.
    auto canonical = platform::final_path(path);
    if (canonical && file_url(*canonical)) return std::move(*canonical);
    return std::nullopt;
}

OfflineFolder find_offline_folder(const std::wstring& exe_dir, const std::optional<std::wstring>& elsewhere) {
    OfflineFolder found;
    if (elsewhere) found.elsewhere = *elsewhere;
    const std::wstring dir = join(exe_dir, kOfflineFolderName);
    // Checking existence first means that a start with no folder beside the exe prints no warning.
    // Only something of that name that cannot be listed warns.
    if (platform::exists(dir) && readable_folder(dir)) found.dir = dir;
    return found;
}

Result<bool> run_offline_attempt(std::string_view action, const Command& command, std::string_view folder,
                                 const FailureReason& reason) {
    print_line(offline_attempt_text(action, folder));
    const std::string context = fill("启动 {} 失败", {action});
    // Without a reason nothing reads uv's output, so the plain run is enough. The relayed run is
    // needed only to search stderr for a reason line.
    if (!reason) {
        auto code = run_command(command, context);
        if (!code) return pass(code);
        if (*code == 0) return true;
        print_line(offline_exit_text(action, *code, folder));
        return false;
    }
    auto ended = run_command_relayed(command, context);
    if (!ended) return pass(ended);
    if (ended->exit_code == 0) return true;
    if (auto why = reason(ended->output)) {
        print_line(offline_failure_text(action, *why, folder));
    } else {
        print_line(offline_exit_text(action, ended->exit_code, folder));
    }
    return false;
}

}  // namespace vm
