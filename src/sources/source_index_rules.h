// The fingerprint index: what the last full fingerprint of the sources listed, and the hash
// it gave, kept beside app.stamp, so that a start whose listing shows every file as it was
// then takes the hash without opening any of them. Only a listing that leaves no doubt is
// vouched for; anything else means a full fingerprint, whose outcome is the same by
// definition. Pure: the file's format and the decisions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sources/source_stamp.h"

namespace vm {

// In VenvDir, beside app.stamp: a new environment starts without one.
inline constexpr std::wstring_view kSourceIndexFileName = L"app.index";

// An index beyond this size is neither read nor written (several hundred thousand files).
inline constexpr std::size_t kSourceIndexLimit = std::size_t{64} << 20;

// The coarsest step in which a file system keeps times (FAT's 2 s), in file-time ticks of
// 100 ns. A change within the same step as the listing can leave every time as it was.
inline constexpr std::uint64_t kTimeStep = 20'000'000;

struct IndexedFile {
    std::wstring relative;  // as listed, joined with '\'
    std::uint64_t size = 0;
    std::uint64_t last_write_time = 0;
    std::uint64_t change_time = 0;
    bool operator==(const IndexedFile&) const = default;
};

struct SourceIndex {
    std::wstring app_dir;
    std::uint64_t source_hash = 0;
    // From the start of the listing to the writing of the index, in ticks: every file was
    // listed at most this long before the index file got its time.
    std::uint64_t span = 0;
    std::vector<IndexedFile> files;
    bool operator==(const SourceIndex&) const = default;
};

// An index as read back, with the last-write time its file has.
struct StoredIndex {
    SourceIndex index;
    std::uint64_t written = 0;
};

// The index of a full fingerprint: the files as they were listed before they were read.
SourceIndex index_of(std::wstring_view app_dir, std::uint64_t source_hash, std::uint64_t span,
                     std::span<const SourceFile> files);

// The file's bytes; a checksum over them ends it.
std::string index_bytes(const SourceIndex& index);
// Nothing for anything but a whole, unchanged index of this format.
std::optional<SourceIndex> parse_index(std::string_view bytes);

// Whether a time is too close to the index's for the index to tell a change: not older than
// the listing (the index's time less its span) by more than one step.
bool is_racy(std::uint64_t time, const StoredIndex& stored);

// Whether the index may stand for a file listed now with these facts: the same facts as it
// holds, times not racy, a change time kept by the file system (FAT and exFAT keep none,
// so a changed file whose write time was put back would look the same) and its content in
// the file itself (not behind a link).
bool vouches_for(const IndexedFile& indexed, const FileFacts& listed, const StoredIndex& stored);

// The hash the index vouches for: the same AppDir, the same files in the same order, each
// one vouched for. Nothing when any doubt remains.
std::optional<std::uint64_t> vouched_hash(const StoredIndex& stored, std::wstring_view app_dir,
                                          std::span<const SourceFile> files);

// After a full fingerprint, whether the stored index should be replaced by `fresh`: it is
// missing, says something else, or holds racy files that a later write time settles.
bool worth_writing(const SourceIndex& fresh, const std::optional<StoredIndex>& stored);

}  // namespace vm
