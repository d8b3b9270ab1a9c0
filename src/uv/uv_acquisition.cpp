#include "uv/uv_acquisition.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "base/settings.h"
#include "base/text.h"
#include "download/download.h"
#include "download/url_user_info.h"
#include "offline/offline_folder_rules.h"
#include "platform/file.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/sha256.h"
#include "platform/temporaries.h"
#include "start/layout.h"
#include "start/output.h"
#include "uv/uv_acquisition_rules.h"
#include "uv/uv_extract.h"
#include "zip/zip_file_source.h"

namespace vm {
namespace {

// One attempt: download, check the digest, extract. The archive is only opened once its
// bytes are the pinned release's. A base is named in messages without the secret of its user
// information.
Result<void> try_base(platform::HttpSession& client, std::string_view base, const std::wstring& archive, const std::wstring& uv_exe) {
    const std::string failed = fill("镜像 {} 下载失败", {redacted_url(base)});
    auto digest = download_to_file(client, uv_download_url(base), archive);
    if (!digest) return pass(digest, failed);
    const std::string_view pinned = build_settings().uv_archive_sha256;
    if (!digest_matches(pinned, *digest)) return fail(LaunchError::message(digest_mismatch_message(pinned, *digest)).context(failed));
    return extract_uv_exe(archive, uv_exe);
}

Result<std::string> digest_of(ZipSource& source) {
    auto digest = platform::Sha256::create();
    if (!digest) return pass(digest);
    std::vector<std::byte> buffer(64 * 1024);
    for (std::uint64_t at = 0; at < source.size();) {
        const auto piece = std::span(buffer).first(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), source.size() - at)));
        if (auto read = source.read_at(at, piece); !read) return pass(read);
        if (auto hashed = digest->update(piece); !hashed) return pass(hashed);
        at += piece.size();
    }
    return digest->finish_hex();
}

// The archive the distributor shipped, held unchanged from the digest check to the end of
// the extraction, with the same pin and checks as a downloaded one. Nothing is copied.
Result<void> install_from(const std::wstring& archive, const std::wstring& uv_exe) {
    auto source = FileSource::open_unchanging(archive);
    if (!source) return pass(source, fill("读取 {} 失败", {shown(archive)}));
    auto digest = digest_of(*source);
    if (!digest) return pass(digest, fill("读取 {} 失败", {shown(archive)}));
    const std::string_view pinned = build_settings().uv_archive_sha256;
    if (!digest_matches(pinned, *digest)) return fail(digest_mismatch_message(pinned, *digest));
    return extract_uv_exe(*source, uv_exe);
}

// The bases in order, each announced by `attempt_line`, until one gives the pinned uv.exe:
// whether one did. Each failure replaces `last_error`.
bool download(platform::HttpSession& client, const std::wstring& dir, const std::wstring& uv_exe, std::span<const std::string_view> bases,
              std::string_view attempt_line, std::optional<LaunchError>& last_error) {
    const std::wstring archive = platform::temporary_name(join(dir, kUvArchiveStem), kUvArchiveEnding);
    for (std::string_view base : bases) {
        print_line(attempt_line);
        print_line(fill("  镜像: {}", {redacted_url(base)}));
        auto attempt = try_base(client, base, archive, uv_exe);
        (void)platform::remove_file(archive);
        if (attempt) return true;
        print_line(fill("  该镜像失败，尝试下一个: {}", {platform::describe(attempt.error())}));
        last_error = std::move(attempt.error());
    }
    return false;
}

// The company's base first when the configuration names one: it needs no edition. The
// editions' bases come after it, the edition chosen only then. `replacing`: an install of
// another release is there, so this is no first start.
Result<void> download(const std::wstring& dir, const std::wstring& uv_exe, NetworkEdition& network, bool replacing) {
    const auto& configured = network.configured_uv_mirror();
    // Whichever comes first says so before anything of the download: the line naming the
    // configuration's files, or the edition's summary line.
    if (configured) {
        network.announce_configured_sources();
    } else {
        (void)network.profiles();
    }
    auto client = build_download_client();
    if (!client) return pass(client);
    const std::string_view occasion = replacing ? "更换 uv" : "首次运行";
    std::optional<LaunchError> last_error;
    if (configured) {
        const std::string_view base = *configured;
        const std::string line = fill("{}（配置的下载源），正在下载 uv {} ...", {occasion, uv_version()});
        if (download(*client, dir, uv_exe, std::span(&base, 1), line, last_error)) return {};
    }
    const EditionProfiles& profiles = network.profiles();
    const std::vector<std::string_view> bases = uv_download_bases(*profiles.chosen, *profiles.other);
    const std::string line = fill("{}（{}网络优先），正在下载 uv {} ...", {occasion, profiles.chosen->label, uv_version()});
    if (download(*client, dir, uv_exe, bases, line, last_error)) return {};
    if (last_error) return fail(std::move(*last_error));
    return fail("所有 uv 镜像均失败，请检查网络");
}

// The release of the uv.exe in place: nothing without one.
std::optional<std::string> installed_uv(const std::wstring& uv_exe, const std::wstring& record) {
    if (!platform::exists(uv_exe)) return std::nullopt;
    auto content = platform::read_file_if_present(record, kUvVersionRecordLimit);
    if (!content) return std::string();
    return recorded_uv_version(*content);
}

Result<void> install(const std::wstring& dir, const std::wstring& uv_exe, const OfflineFolder& offline, NetworkEdition& network,
                     bool replacing) {
    if (const auto shipped = offline.uv_archive()) {
        const std::string action = fill("安装 uv {}", {uv_version()});
        print_line(offline_attempt_text(action, shipped->folder));
        auto from_folder = install_from(shipped->path, uv_exe);
        if (from_folder) return {};
        print_line(offline_failure_text(action, platform::describe(from_folder.error()), shipped->folder));
    }
    // The edition is asked for only now: a start whose uv came from the offline folder or the
    // configured base may never need it.
    return download(dir, uv_exe, network, replacing);
}

}  // namespace

Result<std::wstring> ensure_uv(const std::wstring& data_dir, const OfflineFolder& offline, NetworkEdition& network,
                               PreparationLock& preparation) {
    const std::wstring dir = uv_dir(data_dir);
    const std::wstring uv_exe = join(dir, L"uv.exe");
    const std::wstring record = join(dir, std::wstring(kUvVersionRecord));
    if (installed_uv(uv_exe, record) == uv_version()) return uv_exe;
    preparation.hold();
    const auto installed = installed_uv(uv_exe, record);
    if (installed == uv_version()) return uv_exe;

    if (auto made = platform::create_directories(dir); !made) return pass(made);
    // Another release: replaced from the same sources as on a first start. The old uv.exe
    // is overwritten only by a complete new one, so a failure leaves it working.
    const bool replacing = installed.has_value();
    if (replacing) {
        const std::string_view shown_release = installed->empty() ? std::string_view("（未知版本）") : std::string_view(*installed);
        print_line(fill("已安装的 uv {} 不是本程序所需的 uv {}，正在更换 ...", {shown_release, uv_version()}));
        if (auto replaced = install(dir, uv_exe, offline, network, true); !replaced) {
            return pass(replaced, fill("更换 uv {} 失败，已安装的 uv {} 保持不变", {uv_version(), shown_release}));
        }
    } else if (auto installed_now = install(dir, uv_exe, offline, network, false); !installed_now) {
        return pass(installed_now);
    }
    if (auto recorded = platform::replace_file(record, uv_version_record(uv_version())); !recorded) {
        return pass(recorded, fill("无法写入 {}", {shown(record)}));
    }
    print_line(fill("uv 就绪: {}", {shown(uv_exe)}));
    return uv_exe;
}

}  // namespace vm
