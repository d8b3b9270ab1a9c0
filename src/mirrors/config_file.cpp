#include "mirrors/config_file.h"

#include <optional>

#include "base/product.h"
#include "base/text.h"
#include "mirrors/settings_file.h"
#include "platform/known_folders.h"
#include "platform/shared_folder.h"
#include "start/output.h"

namespace vm {
namespace {

// %ProgramData%\kestrune\kestrune.config.toml, read only as IT left it: nobody but the
// current user, SYSTEM and the Administrators can have changed it.
std::optional<std::string> read_machine_file(const std::wstring& path) {
    auto read = platform::read_guarded_file(path, kSettingsFileLimit + 1);
    if (!read || read->state == platform::GuardedFile::State::missing) return std::nullopt;
    if (read->state == platform::GuardedFile::State::open_to_others) {
        print_plain_line(fill("警告: {} 可被其他用户修改，已忽略", {shown(path)}));
        return std::nullopt;
    }
    if (read->content.size() > kSettingsFileLimit) {
        wipe(read->content);
        return std::nullopt;
    }
    return std::move(read->content);
}

// The sources of one file, its warnings printed.
ConfiguredSources sources_of(const std::optional<std::string>& content, std::string_view file) {
    if (!content) return {};
    ConfigSourcesRead read = parse_config_sources(*content, file);
    for (const auto& warning : read.warnings) print_plain_line(warning);
    return std::move(read.sources);
}

}  // namespace

LauncherSettings read_launcher_settings(const std::wstring& exe_dir) {
    // Missing, a folder of that name, no access, a read error, oversized: all simply no setting.
    std::optional<std::string> beside_exe = read_settings_file(join(exe_dir, kConfigFileName));
    std::optional<std::string> machine;
    std::string machine_shown;
    if (const auto program_data = platform::program_data_folder()) {
        const std::wstring path = join(join(*program_data, to_utf16(kFamilyName)), kConfigFileName);
        machine_shown = shown(path);
        machine = read_machine_file(path);
    }

    LauncherSettings settings;
    if (beside_exe) settings.net = parse_config_edition(*beside_exe);
    if (!settings.net.assigned && machine) settings.net = parse_config_edition(*machine, machine_shown);
    ConfiguredSources machine_sources = sources_of(machine, machine_shown);
    ConfiguredSources exe_sources = sources_of(beside_exe, kConfigFileShown);
    settings.sources = merged_sources(std::move(machine_sources), std::move(exe_sources));
    // A URL may carry credentials: the bytes go once read.
    for (auto* content : {&beside_exe, &machine}) {
        if (*content) wipe(**content);
    }
    return settings;
}

}  // namespace vm
