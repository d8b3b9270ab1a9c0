// Installing the application into its environment whenever its sources' stamp changes.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "start/context.h"
#include "start/preparation.h"

namespace vm {

// The 64-bit hash over AppDir's covered files; fails only when a listed file cannot be read.
Result<std::uint64_t> compute_source_hash(const std::wstring& app_dir);

// Installs when the stamp differs; the install runs under `preparation`, and a stamp that
// another start wrote meanwhile counts.
Result<void> sync_dependencies(const LauncherContext& context, PreparationLock& preparation);

}  // namespace vm
