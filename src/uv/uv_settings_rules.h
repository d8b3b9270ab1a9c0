// Which shared uv cache folders a DataDir may use: only folders on DataDir's own drive, so
// that uv can hard-link from its cache into the environment instead of copying.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "start/environment_block.h"

namespace vm {

// The drive letter, as written, when the path's first component is a drive ("D:") or a
// verbatim drive ("\\?\D:").
std::optional<wchar_t> drive_letter(std::wstring_view path);

// The shared candidates that pass the same-drive test, in the order they are tried:
// "<drive>:\UV_CACHE", then %LOCALAPPDATA%\UV_CACHE. `local_app_data` is the variable's
// value, nothing when unset; an ill-formed value adds nothing.
std::vector<std::wstring> shared_cache_candidates(std::wstring_view data_dir, const std::optional<std::wstring>& local_app_data);

// ".write-probe-<pid>"
std::wstring probe_file_name(std::uint32_t process_id);

// What makes uv verify TLS against the certificates that Windows trusts, as the launcher's
// own download does (uv's default is its bundled roots, which refuse a company's inspecting
// root): UV_SYSTEM_CERTS=true. Nothing when the launcher's environment (`entries`, "NAME=VALUE"
// as the OS lists them) already holds the user's choice, under UV_SYSTEM_CERTS or its older
// name UV_NATIVE_TLS: uv then gets that choice as it is.
std::optional<EnvChange> certificate_trust(std::span<const std::wstring> entries);

}  // namespace vm
