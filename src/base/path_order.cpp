#include "base/path_order.h"

#include <algorithm>
#include <utility>

#include "base/text.h"

namespace vm {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The next component at or after `pos`, skipping repeated separators; empty at the end.
std::string_view next_component(std::string_view path, std::size_t& pos) {
    while (pos < path.size() && is_separator(path[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < path.size() && !is_separator(path[pos])) ++pos;
    return path.substr(start, pos - start);
}

}  // namespace

bool path_component_less(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    for (;;) {
        const std::string_view x = next_component(a, i);
        const std::string_view y = next_component(b, j);
        if (x.empty() || y.empty()) return x.empty() && !y.empty();
        // string_view compares as unsigned bytes (char_traits<char>::compare uses memcmp),
        // and a prefix sorts first.
        if (const int c = x.compare(y); c != 0) return c < 0;
    }
}

void sort_paths(std::vector<std::wstring>& paths) {
    std::vector<std::pair<std::string, std::wstring>> keyed;
    keyed.reserve(paths.size());
    for (auto& path : paths) keyed.emplace_back(to_utf8(path), std::move(path));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& l, const auto& r) { return path_component_less(l.first, r.first); });
    for (std::size_t k = 0; k < keyed.size(); ++k) paths[k] = std::move(keyed[k].second);
}

}  // namespace vm
