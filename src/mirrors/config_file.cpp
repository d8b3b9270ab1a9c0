#include "mirrors/config_file.h"

#include "base/text.h"
#include "mirrors/config_file_rules.h"
#include "mirrors/settings_file.h"
#include "start/output.h"

namespace vm {

std::optional<Edition> read_config_edition(const std::wstring& exe_dir) {
    // Missing, a folder of that name, no access, a read error, oversized: all simply no setting.
    const auto content = read_settings_file(join(exe_dir, kConfigFileName));
    if (!content) return std::nullopt;
    const ConfigEdition read = parse_config_edition(*content);
    if (read.warning) print_plain_line(*read.warning);
    return read.edition;
}

}  // namespace vm
