/*
 * Decides which shared uv cache folders a DataDir may use and what uv inherits from the launcher's
 * environment. drive_letter reads a path's form once; shared_cache_candidates builds the
 * drive-root and %LOCALAPPDATA% candidates and keeps only those on DataDir's drive.
 * certificate_trust and stray_uv_variables each scan the "NAME=VALUE" entries on their own, with
 * no state shared between calls.
 */
#include "uv/uv_settings_rules.h"

#include <algorithm>
#include <iterator>

#include "base/path_form.h"
#include "base/text.h"

namespace vm {

std::optional<wchar_t> drive_letter(std::wstring_view path) {
    const PathForm form = read_path_form(path);
    // A path with a device prefix yields no letter, so a DataDir written that way matches no drive
    // and gets no shared candidate.
    if (form.prefix == PathPrefix::Device) return std::nullopt;
    if (form.root == PathRoot::Drive || form.root == PathRoot::DriveRelative) return form.drive;
    return std::nullopt;
}

namespace {

// Both paths start with a drive prefix and the letters match after ASCII upper-casing.
bool same_drive(std::wstring_view a, std::wstring_view b) {
    const auto x = drive_letter(a);
    const auto y = drive_letter(b);
    return x && y && ascii_upper(*x) == ascii_upper(*y);
}

}  // namespace

std::vector<std::wstring> shared_cache_candidates(std::wstring_view data_dir, const std::optional<std::wstring>& local_app_data) {
    std::vector<std::wstring> all;
    // For DataDir "d:\apps\x" this adds "d:\UV_CACHE", keeping the letter's case as written; it
    // passes the same-drive test below by construction.
    if (const auto letter = drive_letter(data_dir)) all.push_back(std::wstring(1, *letter) + L":\\UV_CACHE");
    if (local_app_data && is_valid_utf16(*local_app_data)) all.push_back(join(*local_app_data, L"UV_CACHE"));
    std::vector<std::wstring> usable;
    for (auto& candidate : all) {
        // The %LOCALAPPDATA% candidate survives only on DataDir's drive; letters are upper-cased
        // first, so "c:" and "C:" match.
        if (same_drive(candidate, data_dir)) usable.push_back(std::move(candidate));
    }
    return usable;
}

std::wstring probe_file_name(std::uint32_t process_id) { return L".write-probe-" + std::to_wstring(process_id); }

std::optional<EnvChange> certificate_trust(std::span<const std::wstring> entries) {
    for (const auto& entry : entries) {
        if (sets_variable(entry, L"UV_SYSTEM_CERTS") || sets_variable(entry, L"UV_NATIVE_TLS")) return std::nullopt;
    }
    return EnvChange{L"UV_SYSTEM_CERTS", L"true"};
}

std::vector<std::wstring> stray_uv_variables(std::span<const std::wstring> entries) {
    std::vector<std::wstring> strays;
    for (const auto& entry : entries) {
        const std::wstring_view name = variable_name(entry);
        // Only names that begin with "UV_" are considered, with U and V in either case; names
        // shorter than three characters are skipped.
        if (name.size() < 3 || ascii_upper(name[0]) != L'U' || ascii_upper(name[1]) != L'V' || name[2] != L'_') continue;
        const bool passed = std::any_of(std::begin(kPassedUvVariables), std::end(kPassedUvVariables),
                                        [&](const PassedUvVariable& v) { return sets_variable(entry, v.name); });
        if (!passed) strays.emplace_back(name);
    }
    return strays;
}

}  // namespace vm
