#include "bootstrap/uv_settings_rules.h"

#include "base/text.h"

namespace vm {
namespace {

bool is_ascii_letter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

std::optional<wchar_t> drive_letter(std::wstring_view path) {
    constexpr std::wstring_view kVerbatim = L"\\\\?\\";
    if (path.starts_with(kVerbatim)) {
        // A verbatim path is taken literally: the drive must be the whole first component.
        const std::wstring_view rest = path.substr(kVerbatim.size());
        if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == L':' && (rest.size() == 2 || rest[2] == L'\\')) {
            return rest[0];
        }
        return std::nullopt;
    }
    if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == L':') return path[0];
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
    if (const auto letter = drive_letter(data_dir)) all.push_back(std::wstring(1, *letter) + L":\\UV_CACHE");
    if (local_app_data && is_valid_utf16(*local_app_data)) all.push_back(join(*local_app_data, L"UV_CACHE"));
    std::vector<std::wstring> usable;
    for (auto& candidate : all) {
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

}  // namespace vm
