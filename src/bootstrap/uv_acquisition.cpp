#include "bootstrap/uv_acquisition.h"

#include <optional>

#include "base/settings.h"
#include "base/text.h"
#include "bootstrap/uv_acquisition_rules.h"
#include "bootstrap/uv_download.h"
#include "bootstrap/uv_extract.h"
#include "platform/file.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/temporaries.h"
#include "start/layout.h"
#include "start/output.h"

namespace vm {
namespace {

// One attempt: download, check the digest, extract. The archive is only opened once its
// bytes are the pinned release's.
Result<void> try_base(platform::HttpSession& client, std::string_view base, const std::wstring& archive, const std::wstring& uv_exe) {
    auto digest = download_to_file(client, uv_download_url(base), archive);
    if (!digest) return pass(digest, fill("镜像 {} 下载失败", {base}));
    const std::string_view pinned = build_settings().uv_archive_sha256;
    if (!digest_matches(pinned, *digest)) {
        return fail(LaunchError::message(digest_mismatch_message(pinned, *digest)).context(fill("镜像 {} 下载失败", {base})));
    }
    return extract_uv_exe(archive, uv_exe);
}

}  // namespace

Result<std::wstring> ensure_uv(const std::wstring& data_dir, const EditionProfiles& profiles, PreparationLock& preparation) {
    const std::wstring dir = uv_dir(data_dir);
    const std::wstring uv_exe = join(dir, L"uv.exe");
    if (platform::exists(uv_exe)) return uv_exe;
    preparation.hold();
    if (platform::exists(uv_exe)) return uv_exe;

    const std::vector<std::string_view> bases = uv_download_bases(*profiles.chosen, *profiles.other);
    if (auto made = platform::create_directories(dir); !made) return pass(made);
    auto client = build_download_client();
    if (!client) return pass(client);

    const std::wstring archive = platform::temporary_name(join(dir, kUvArchiveStem), kUvArchiveEnding);
    std::optional<LaunchError> last_error;
    for (std::string_view base : bases) {
        print_line(fill("首次运行（{}网络优先），正在下载 uv {} ...", {profiles.chosen->label, kUvVersion}));
        print_line(fill("  镜像: {}", {base}));
        auto attempt = try_base(*client, base, archive, uv_exe);
        (void)platform::remove_file(archive);
        if (attempt) {
            print_line(fill("uv 就绪: {}", {shown(uv_exe)}));
            return uv_exe;
        }
        print_line(fill("  该镜像失败，尝试下一个: {}", {platform::describe(attempt.error())}));
        last_error = std::move(attempt.error());
    }
    if (last_error) return fail(std::move(*last_error));
    return fail("所有 uv 镜像均失败，请检查网络");
}

}  // namespace vm
