// Choosing the network edition of this start.
#pragma once

#include <string>

#include "mirrors/config_file_rules.h"
#include "mirrors/resolution_rules.h"
#include "start/preparation.h"

namespace vm {

// Decides the edition from the environment, the configuration file's `net` (read once per
// start: `configured`), the cache, the proxy variables or a live probe, prints the summary
// line (and the hint when nothing answered). The probe and the cache it writes are
// preparation: they run under `preparation`, and a cache written meanwhile by another start
// decides instead. Never fails.
EditionChoice resolve_edition(const ConfigEdition& configured, const std::wstring& data_dir, PreparationLock& preparation);

}  // namespace vm
