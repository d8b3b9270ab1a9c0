// Installing the application into its environment whenever its sources' stamp changes.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "bootstrap/offline_folder.h"
#include "mirrors/network_edition.h"
#include "start/context.h"
#include "start/preparation.h"

namespace vm {

// The 64-bit hash over AppDir's covered files, every one of them read; fails only when a
// listed file cannot be read.
Result<std::uint64_t> compute_source_hash(const std::wstring& app_dir);

struct SourceFingerprint {
    std::uint64_t hash = 0;
    bool from_index = false;  // taken from the index without opening a file
};

// The same hash, from the fingerprint index `index_file` when the listing of AppDir leaves
// no doubt that the sources are as the index saw them; otherwise from every file, after
// which the index is written for the next start. Sources on another machine's volume are
// never indexed, and no index is kept while a source file has a second name (a hard link).
Result<SourceFingerprint> fingerprint_sources(const std::wstring& app_dir, const std::wstring& index_file);

// Installs when the stamp differs: from the offline folder's wheels first when it has them,
// then through the network step, with the edition asked for only then. The install runs
// under `preparation`, and a stamp that another start wrote meanwhile counts.
Result<void> sync_dependencies(const LauncherContext& context, const OfflineFolder& offline, NetworkEdition& network,
                               PreparationLock& preparation);

}  // namespace vm
