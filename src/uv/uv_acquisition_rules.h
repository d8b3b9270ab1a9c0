// Where the pinned uv release can be fetched, and how its archive is checked.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/uv_release.h"
#include "start/edition_profile.h"

namespace vm {

// The downloaded archive: "uv-download.<process id>.zip" in the uv folder, so that no two
// starts ever write the same file.
inline constexpr std::wstring_view kUvArchiveStem = L"uv-download";
inline constexpr std::wstring_view kUvArchiveEnding = L"zip";

// The release of the uv.exe beside it: "uv.version" holds the version and a line feed, written
// (through a temporary file, flushed) once uv.exe is in place, so that a build that pins
// another release replaces uv once.
inline constexpr std::wstring_view kUvVersionRecord = L"uv.version";
inline constexpr std::size_t kUvVersionRecordLimit = 64;
// The release that every launcher pinned before the record existed: a uv.exe without a
// record is this one, and a build that pins it again costs an old install nothing.
inline constexpr std::string_view kUvVersionBeforeRecords = "0.11.28";

std::string uv_version_record(std::string_view version);
// The release a record names; without a record, the release pinned before records were kept.
// A record that names no release (damaged) gives "".
std::string recorded_uv_version(const std::optional<std::string>& record);

// The chosen profile's bases, then the other's, each text once (the first occurrence wins).
std::vector<std::string_view> uv_download_bases(const EditionProfile& chosen, const EditionProfile& other);

// base without trailing "/" + "/" + version + "/" + asset name.
std::string uv_download_url(std::string_view base);

// Whether the archive's digest is the pinned one (hex, either case).
bool digest_matches(std::string_view pinned_hex, std::string_view actual_hex);

// The cause of a rejected archive, naming both digests.
std::string digest_mismatch_message(std::string_view pinned_hex, std::string_view actual_hex);

}  // namespace vm
