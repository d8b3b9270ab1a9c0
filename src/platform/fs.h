// Files and folders. Paths are UTF-16 strings; long ones are handed to the OS in their
// extended-length form, so nothing here is limited to MAX_PATH.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "platform/handle.h"

namespace vm::platform {

// Whether anything exists at the path; links are followed, so a broken link does not count.
bool exists(const std::wstring& path);

// Creates the folder and every missing parent; an existing folder is no error.
Result<void> create_directories(const std::wstring& path);

// Creates one folder (its parent must exist) that only the current user, SYSTEM and the
// Administrators can use, with that protection inherited below it; an existing folder is
// no error. For folders at a drive root, whose inherited rights let every signed-in user
// change what other users put there.
Result<void> create_private_directory(const std::wstring& path);

// The final path of an existing folder or file: "\\?\C:\..." (or "\\?\UNC\..."), links and
// ".." resolved.
Result<std::wstring> final_path(const std::wstring& path);

Result<std::string> read_file(const std::wstring& path);

// Creates or truncates the file and writes all bytes.
Result<void> write_file(const std::wstring& path, std::string_view bytes);

// Moves `from` over `to` in one step, replacing `to`. Where the plain move is refused with
// access denied (a target that others hold open with delete sharing), the move is made
// again through an open handle of `from`.
Result<void> rename_replace(const std::wstring& from, const std::wstring& to);

// Deletes a file; failures are the caller's to ignore.
Result<void> remove_file(const std::wstring& path);

struct DirEntry {
    std::wstring name;
    bool is_directory = false;       // the entry's own attribute, links not followed
    bool is_name_surrogate = false;  // a symbolic link or junction (reparse tag with the name-surrogate bit)
};

// An entry's kind from the attribute bits and reparse tag that a listing reports; the tag
// counts only for reparse points.
DirEntry entry_kind(std::uint32_t attributes, std::uint32_t reparse_tag);

// The entries of a folder, without "." and "..". An entry the listing cannot report is
// skipped; the listing always ends.
Result<std::vector<DirEntry>> list_directory(const std::wstring& path);

// A file opened for streaming; closed when dropped.
class File {
public:
    static Result<File> open_read(const std::wstring& path);
    static Result<File> create(const std::wstring& path);  // for writing, truncating
    // Reads up to buffer.size() bytes; 0 at the end of the file.
    Result<std::size_t> read(std::span<std::byte> buffer);
    Result<void> write(std::span<const std::byte> bytes);
    Result<std::uint64_t> size() const;
    Result<void> seek(std::uint64_t offset);
    void close();

private:
    explicit File(FileHandle handle) : handle_(std::move(handle)) {}
    FileHandle handle_;
};

// The form of a path handed to file APIs: long absolute paths get the "\\?\" prefix.
std::wstring os_path(std::wstring_view path);

}  // namespace vm::platform
