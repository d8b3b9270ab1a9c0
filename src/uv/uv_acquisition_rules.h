// Where the pinned uv release can be fetched, and how its archive is checked.
#pragma once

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

// The chosen profile's bases, then the other's, each text once (the first occurrence wins).
std::vector<std::string_view> uv_download_bases(const EditionProfile& chosen, const EditionProfile& other);

// base without trailing "/" + "/" + version + "/" + asset name.
std::string uv_download_url(std::string_view base);

// Whether the archive's digest is the pinned one (hex, either case).
bool digest_matches(std::string_view pinned_hex, std::string_view actual_hex);

// The cause of a rejected archive, naming both digests.
std::string digest_mismatch_message(std::string_view pinned_hex, std::string_view actual_hex);

}  // namespace vm
