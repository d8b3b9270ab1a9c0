// Prints the files of a folder that the launcher's fingerprint of the sources covers, in its
// order, one relative path (backslashes) per line: what a shipped app folder must hold.
//   covered_files <folder>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/text.h"
#include "sources/source_stamp.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: covered_files <folder>\n";
        return 2;
    }
    const vm::FolderLister list = [](const std::wstring& folder) -> std::optional<std::vector<vm::ListedEntry>> {
        std::string path = vm::to_utf8(folder);
        for (char& c : path) {
            if (c == '\\') c = '/';
        }
        std::error_code error;
        fs::directory_iterator it(path, error);
        if (error) return std::nullopt;
        std::vector<vm::ListedEntry> entries;
        for (const fs::directory_entry& entry : it) {
            const fs::file_status status = entry.symlink_status();
            entries.push_back({vm::to_utf16(entry.path().filename().string()),
                               vm::counts_as_folder(fs::is_directory(status), fs::is_symlink(status))});
        }
        return entries;
    };
    for (const vm::SourceFile& file : vm::collect_source_files(vm::to_utf16(argv[1]), list)) std::cout << file.key << '\n';
    return 0;
}
