#include "bootstrap/source_stamp.h"

#include <algorithm>

#include "bootstrap/path_order.h"
#include "launcher/text.h"

namespace vm {
namespace {

constexpr std::uint32_t kDirectory = 0x10;
constexpr std::uint32_t kReparsePoint = 0x400;
constexpr std::uint32_t kNameSurrogateBit = 0x20000000;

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
            out.push_back({child, child_key});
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

bool counts_as_folder(std::uint32_t attributes, std::uint32_t reparse_tag) {
    if ((attributes & kDirectory) == 0) return false;
    const bool name_surrogate = (attributes & kReparsePoint) != 0 && (reparse_tag & kNameSurrogateBit) != 0;
    return !name_surrogate;
}

std::vector<SourceFile> collect_source_files(const std::wstring& root, const FolderLister& list) {
    std::vector<SourceFile> files;
    walk(root, L"", "", list, files);
    std::stable_sort(files.begin(), files.end(),
                     [](const SourceFile& a, const SourceFile& b) { return path_component_less(a.key, b.key); });
    return files;
}

std::string hex16(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
    return out;
}

std::string stamp_text(std::wstring_view app_dir, std::uint64_t source_hash) {
    return to_utf8(app_dir) + "\n" + hex16(source_hash);
}

}  // namespace vm
