#include "sources/source_stamp.h"

#include <algorithm>
#include <array>

#include "base/path_order.h"
#include "base/text.h"

namespace vm {
namespace {

void walk(const std::wstring& root, const std::wstring& relative, const std::string& key, const FolderLister& list,
          std::vector<SourceFile>& out) {
    const auto entries = list(relative.empty() ? root : join(root, relative));
    if (!entries) return;
    for (const auto& entry : *entries) {
        const std::string name = to_utf8(entry.name);
        const std::wstring child = relative.empty() ? entry.name : relative + L"\\" + entry.name;
        const std::string child_key = key.empty() ? name : key + "\\" + name;
        if (entry.is_folder) {
            if (!is_excluded_folder(name)) walk(root, child, child_key, list, out);
        } else if (!is_excluded_file(name)) {
            out.push_back({child, child_key, entry.facts});
        }
    }
}

}  // namespace

bool is_excluded_folder(std::string_view name) {
    return name == ".venv" || name == "__pycache__" || name == ".git" || name == "dist" || name == "build" ||
           name.ends_with(".egg-info");
}

bool is_excluded_file(std::string_view name) {
    return name == "uv.lock" || name.ends_with(".pyc") || name.ends_with(".pyo");
}

bool counts_as_folder(bool is_directory, bool is_name_surrogate) { return is_directory && !is_name_surrogate; }

std::vector<SourceFile> collect_source_files(const std::wstring& root, const FolderLister& list) {
    std::vector<SourceFile> files;
    walk(root, L"", "", list, files);
    std::stable_sort(files.begin(), files.end(),
                     [](const SourceFile& a, const SourceFile& b) { return path_component_less(a.key, b.key); });
    return files;
}

std::string hex16(std::uint64_t value) {
    std::array<std::uint8_t, 8> big_endian{};
    for (int i = 7; i >= 0; --i, value >>= 8) big_endian[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
    return hex_lower(big_endian);
}

std::string stamp_text(std::wstring_view app_dir, std::uint64_t source_hash) {
    return to_utf8(app_dir) + "\n" + hex16(source_hash);
}

}  // namespace vm
