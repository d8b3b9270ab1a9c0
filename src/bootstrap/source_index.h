// The fingerprint index file beside app.stamp: read with its own write time, and replaced
// whole. Its loss costs one full fingerprint, nothing else.
#pragma once

#include <optional>
#include <string>

#include "bootstrap/source_index_rules.h"

namespace vm {

// VenvDir joined with the index's name.
std::wstring source_index_file(const std::wstring& venv_dir);

// The index with its file's last-write time; nothing when it is missing, cannot be read, is
// too large or is not an index of this format.
std::optional<StoredIndex> read_source_index(const std::wstring& file);

// Replaces the index (a temporary file of this process, flushed, then renamed over it).
// A failure is no failure of the start: the next one fingerprints in full again.
void write_source_index(const std::wstring& file, const SourceIndex& index);

// Deletes the index; a failure leaves it, and it is read as before.
void remove_source_index(const std::wstring& file);

}  // namespace vm
