// The fingerprint of the application's sources: the hash over AppDir's covered files, taken
// from the fingerprint index wherever the index vouches for a file, read from the files
// where it cannot; and the index that the next start will compare its listing with. The
// walk, the reads and the index's file all live here; what counts, in which order, and
// when the index may vouch are decided in source_stamp and source_index_rules.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "sources/source_index_rules.h"

namespace vm {

struct SourceFingerprint {
    std::uint64_t hash = 0;
    bool from_index = false;  // taken from the index without opening a file
};

// The hash from the fingerprint index `index_file` when the listing of AppDir leaves no
// doubt that the sources are as the index saw them; otherwise from every file, after which
// the index is written for the next start. Sources on another machine's volume are never
// indexed, and no index is kept while a source file has a second name (a hard link). Fails
// only when a listed file cannot be read.
Result<SourceFingerprint> fingerprint_sources(const std::wstring& app_dir, const std::wstring& index_file);

// The same hash, every file read and no index consulted or written.
Result<std::uint64_t> compute_source_hash(const std::wstring& app_dir);

// VenvDir joined with the index's name: a new environment starts without one.
std::wstring source_index_file(const std::wstring& venv_dir);

// The index with its file's last-write time; nothing when it is missing, cannot be read, is
// too large or is not an index of this format. Its loss costs one full fingerprint.
std::optional<StoredIndex> read_source_index(const std::wstring& file);

}  // namespace vm
