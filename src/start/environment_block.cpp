#include "start/environment_block.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "base/text.h"

namespace vm {
namespace {

// The name ends at the first '=' after the first character: the hidden per-drive entries
// ("=C:=C:\dir") begin with one.
std::wstring_view name_of(std::wstring_view entry) {
    const auto eq = entry.find(L'=', 1);
    return eq == std::wstring_view::npos ? entry : entry.substr(0, eq);
}

bool same_name(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return ascii_upper(x) == ascii_upper(y); });
}

bool name_less(std::wstring_view a, std::wstring_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
        return (static_cast<unsigned>(ascii_upper(x)) & 0xFFFF) < (static_cast<unsigned>(ascii_upper(y)) & 0xFFFF);
    });
}

}  // namespace

bool sets_variable(std::wstring_view entry, std::wstring_view name) { return same_name(name_of(entry), name); }

std::wstring_view variable_name(std::wstring_view entry) { return name_of(entry); }

std::wstring build_environment_block(std::span<const std::wstring> current, std::span<const EnvChange> changes,
                                     std::span<const std::wstring> removals) {
    std::vector<std::wstring> entries;
    for (const auto& entry : current) {
        const bool removed = std::any_of(removals.begin(), removals.end(), [&](const std::wstring& name) { return sets_variable(entry, name); });
        if (!removed) entries.push_back(entry);
    }
    for (const auto& change : changes) {
        std::wstring entry = change.name + L"=" + change.value;
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const std::wstring& e) { return same_name(name_of(e), change.name); });
        if (it != entries.end()) {
            *it = std::move(entry);
        } else {
            entries.push_back(std::move(entry));
        }
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const std::wstring& a, const std::wstring& b) { return name_less(name_of(a), name_of(b)); });
    std::wstring block;
    for (const auto& e : entries) {
        block += e;
        block += L'\0';
    }
    if (entries.empty()) block += L'\0';
    block += L'\0';
    return block;
}

}  // namespace vm
