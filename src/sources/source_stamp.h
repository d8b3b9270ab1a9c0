// The stamp of the application's sources: which files count, in which order, and the 64-bit
// hash fed with their names, lengths and contents. Pure; the walk gets its listings from
// the caller so that it can be tested on made-up trees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

inline constexpr std::uint64_t kStampStart = 0xCBF29CE484222325ull;
// Twelve hex digits: deliberately not the FNV prime 0x100000001B3, and kept so that
// stamps written by earlier launchers stay valid.
inline constexpr std::uint64_t kStampMultiplier = 0x1000000001B3ull;

class SourceHasher {
public:
    void feed(std::span<const std::byte> bytes) {
        std::uint64_t h = h_;
        for (const std::byte b : bytes) h = (h ^ static_cast<std::uint64_t>(b)) * kStampMultiplier;
        h_ = h;
    }
    void feed(std::string_view text) { feed(std::as_bytes(std::span(text.data(), text.size()))); }
    void feed_byte(std::uint8_t b) { h_ = (h_ ^ b) * kStampMultiplier; }
    void feed_u64_le(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) feed_byte(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    // What comes before a file's contents: its relative path, 0, its length, 0.
    void feed_file_header(std::string_view relative_utf8, std::uint64_t length) {
        feed(relative_utf8);
        feed_byte(0);
        feed_u64_le(length);
        feed_byte(0);
    }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = kStampStart;
};

// Names left out at every depth, compared byte for byte.
bool is_excluded_folder(std::string_view name);
bool is_excluded_file(std::string_view name);

// A directory that is not a name surrogate (symbolic link, junction) is walked; anything
// else, a link to a folder included, is a file.
bool counts_as_folder(bool is_directory, bool is_name_surrogate);

// What a folder listing says of a file beyond its name: enough to tell, without opening it,
// whether it is the same as at an earlier listing (file times, 100 ns ticks since 1601).
struct FileFacts {
    std::uint64_t size = 0;
    std::uint64_t last_write_time = 0;
    std::uint64_t change_time = 0;   // 0 where the file system keeps none
    bool is_reparse_point = false;   // its content may lie elsewhere
    bool operator==(const FileFacts&) const = default;
};

struct ListedEntry {
    std::wstring name;
    bool is_folder = false;
    FileFacts facts{};
};
// The entries of a folder, or nothing when it cannot be listed.
using FolderLister = std::function<std::optional<std::vector<ListedEntry>>(const std::wstring& folder)>;

struct SourceFile {
    std::wstring relative;  // for opening: the names as listed, joined with '\'
    std::string key;        // for ordering and feeding: the same as UTF-8 (U+FFFD for ill-formed names)
    FileFacts facts{};      // as listed
};

// The covered files below `root`, sorted in path component order. A folder that cannot be
// listed contributes nothing.
std::vector<SourceFile> collect_source_files(const std::wstring& root, const FolderLister& list);

// "<AppDir>\n<16 lower-case hex digits>"
std::string stamp_text(std::wstring_view app_dir, std::uint64_t source_hash);

std::string hex16(std::uint64_t value);

}  // namespace vm
