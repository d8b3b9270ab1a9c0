// The remembered outcome of the last probe: DataDir\net.edition.
#pragma once

#include <optional>
#include <string>

#include "start/edition_profile.h"

namespace vm {

// Never fails, never prints.
std::optional<Edition> read_cached_edition(const std::wstring& data_dir);

// Writes a temporary file of this process's own and moves it over net.edition in one step.
// Every failure is silent: the next start simply probes again.
void write_cached_edition(const std::wstring& data_dir, Edition edition);

}  // namespace vm
