#include "uv/uv_settings.h"

#include <optional>

#include "base/text.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process_env.h"
#include "platform/shared_folder.h"
#include "start/layout.h"
#include "start/output.h"
#include "uv/uv_settings_rules.h"

namespace vm {
namespace {

// A folder qualifies when it can be created, nobody but this user, SYSTEM and the
// Administrators may change it, and an empty file can be written in it. The probe is removed
// whatever happened; a leftover probe does not disqualify the folder.
// A shared folder the launcher creates is changed only by its creator (at a drive root it
// would otherwise inherit rights that let any signed-in user plant packages in it) and read
// by everyone (the environments of other accounts hold hard links to its files). One that
// was there already, made by another account or open to others' changes, may hold what
// someone planted for every user who installs from it: it is passed over. So is one that
// another start of another account made between this start's look and its creation.
// A folder that qualifies comes back held from its check on, so that the folder uv is given
// is the one that was checked.
std::optional<platform::FileHandle> usable(const std::wstring& folder, const std::wstring& probe_name) {
    if (!platform::exists(folder)) {
        const std::wstring parent = parent_of(folder);
        if (!parent.empty() && !platform::exists(parent) && !platform::create_directories(parent)) return std::nullopt;
        if (!platform::create_shared_directory(folder)) return std::nullopt;
    }
    auto held = platform::hold_trusted_shared_folder(folder);
    if (!held || !*held) return std::nullopt;
    const std::wstring probe = join(folder, probe_name);
    const bool written = platform::write_file(probe, "").has_value();
    (void)platform::remove_file(probe);
    if (!written) return std::nullopt;
    return std::move(*held);
}

// Sets UV_DEFAULT_INDEX, UV_PYTHON_INSTALL_MIRROR, UV_PYTHON_INSTALL_DIR and UV_CACHE_DIR,
// and UV_SYSTEM_CERTS unless the user chose how uv verifies TLS.
void apply_uv_env(Command& command, const std::wstring& data_dir, const std::wstring& cache_dir, const EditionProfile& profile) {
    command.environment_changes.push_back({L"UV_DEFAULT_INDEX", to_utf16(profile.package_index)});
    command.environment_changes.push_back({L"UV_PYTHON_INSTALL_MIRROR", to_utf16(profile.python_mirror)});
    command.environment_changes.push_back({L"UV_PYTHON_INSTALL_DIR", python_install_dir(data_dir)});
    command.environment_changes.push_back({L"UV_CACHE_DIR", cache_dir});
    if (auto trust = certificate_trust(platform::environment_entries())) command.environment_changes.push_back(std::move(*trust));
}

// uv sealed against what the machine happens to hold: no configuration file (the user's,
// the machine's, the current folder's or the app's), and of the inherited UV_* variables only
// those that say how to reach the network. What uv installs, and from where, is the launcher's
// choice alone.
void seal_uv_environment(Command& command) {
    command.environment_removals = stray_uv_variables(platform::environment_entries());
    command.environment_changes.push_back({std::wstring(kNoConfigVariable), L"1"});
}

}  // namespace

CacheFolder choose_cache_dir(const std::wstring& data_dir) {
    const std::wstring probe_name = probe_file_name(platform::process_id());
    for (const auto& candidate : shared_cache_candidates(data_dir, platform::environment_variable(L"LOCALAPPDATA"))) {
        if (auto held = usable(candidate, probe_name)) return CacheFolder{candidate, std::move(*held)};
    }
    const std::wstring private_cache = join(data_dir, L"cache");
    print_plain_line(fill("提示：共享缓存目录不可用，退回私有缓存 {}", {shown(private_cache)}));
    return CacheFolder{private_cache, {}};
}

Command uv_command(const LauncherContext& context, const EditionProfile& profile, std::vector<std::wstring> arguments) {
    Command command;
    command.program = context.uv_exe;
    command.arguments = std::move(arguments);
    seal_uv_environment(command);
    apply_uv_env(command, context.data_dir, context.cache_dir, profile);
    return command;
}

}  // namespace vm
