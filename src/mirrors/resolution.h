// Choosing the network edition of this start.
#pragma once

#include <string>

#include "mirrors/edition.h"

namespace vm {

enum class EditionReason { EnvVar, ConfigFile, Cache, Proxy, Probe };

struct EditionChoice {
    Edition edition = Edition::Domestic;
    EditionReason reason = EditionReason::Probe;
    bool domestic_reachable = false;       // meaningful for Probe
    bool international_reachable = false;  // meaningful for Probe
};

// Decides the edition from the environment, the configuration file, the cache, the proxy
// variables or a live probe, prints the summary line (and the hint when nothing answered).
// Never fails.
EditionChoice resolve_edition(const std::wstring& exe_dir, const std::wstring& data_dir);

}  // namespace vm
