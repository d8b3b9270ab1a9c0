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

// uv sealed: the inherited UV_* variables that reach uv. Each only says how to reach the
// network; none changes what is installed, from where, or whether TLS is checked. Every
// other UV_* variable of the launcher's environment is removed from uv's, and uv reads no
// configuration file (UV_NO_CONFIG). Variables that are not UV_* (HTTPS_PROXY, NO_PROXY,
// SSL_CERT_FILE, ...) pass as they are.
struct PassedUvVariable {
    std::wstring_view name;
    std::string_view reason;
};
inline constexpr PassedUvVariable kPassedUvVariables[] = {
    {L"UV_SYSTEM_CERTS", "trust: the certificates the system trusts, as a company's TLS-inspecting root needs"},
    {L"UV_NATIVE_TLS", "trust: the older name of UV_SYSTEM_CERTS"},
    {L"UV_HTTP_TIMEOUT", "time-out of each HTTP read, for slow links"},
    {L"UV_REQUEST_TIMEOUT", "time-out: the older name of UV_HTTP_TIMEOUT"},
    {L"UV_HTTP_CONNECT_TIMEOUT", "time-out of a connection's set-up"},
    {L"UV_UPLOAD_HTTP_TIMEOUT", "time-out of an upload (uv uploads nothing here)"},
    {L"UV_HTTP_RETRIES", "how often a failed HTTP request is retried"},
};

// What makes uv read no configuration file: no uv.toml or [tool.uv] table of the user, the
// machine, the current folder or the app.
inline constexpr std::wstring_view kNoConfigVariable = L"UV_NO_CONFIG";

// The names of the UV_* variables in `entries` ("NAME=VALUE" as the OS lists them) that uv
// must not get: every one but those of kPassedUvVariables, names compared as Windows compares
// them.
std::vector<std::wstring> stray_uv_variables(std::span<const std::wstring> entries);

}  // namespace vm
