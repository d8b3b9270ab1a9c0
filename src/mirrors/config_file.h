// What kestrune.config.toml sets for a start: the pin of the network edition and a company's
// download sources. Read beside the exe, and from the machine's own copy that IT places in
// %ProgramData%\kestrune, which wins for the sources.
#pragma once

#include <string>

#include "mirrors/config_file_rules.h"

namespace vm {

struct LauncherSettings {
    // `net` of the file beside the exe; of the machine's file only when the one beside the exe
    // has no `net` line. Its warning is printed by the edition's resolution, if it asks.
    ConfigEdition net;
    ConfiguredSources sources;
};

// Reads both files once per start; a file that cannot be read is silent, the machine's file
// is passed over (with a warning) when others than the current user, SYSTEM and the
// Administrators may change it or its folder, and each malformed source value prints its
// warning here.
LauncherSettings read_launcher_settings(const std::wstring& exe_dir);

}  // namespace vm
