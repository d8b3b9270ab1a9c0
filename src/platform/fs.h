// Files and folders. Paths are UTF-16 strings; long ones are handed to the OS in their
// extended-length form, so nothing here is limited to MAX_PATH.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/error.h"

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

// Moves `from` over `to` in one step, replacing `to`.
Result<void> rename_replace(const std::wstring& from, const std::wstring& to);

// Deletes a file; failures are the caller's to ignore.
Result<void> remove_file(const std::wstring& path);

struct DirEntry {
    std::wstring name;
    std::uint32_t attributes = 0;
    std::uint32_t reparse_tag = 0;  // meaningful when attributes has FILE_ATTRIBUTE_REPARSE_POINT
};
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;

// The entries of a folder, without "." and "..". An entry the listing cannot report is
// skipped; the listing always ends.
Result<std::vector<DirEntry>> list_directory(const std::wstring& path);

// A file opened for streaming; closed when dropped.
class File {
public:
    static Result<File> open_read(const std::wstring& path);
    static Result<File> create(const std::wstring& path);  // for writing, truncating
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // Reads up to buffer.size() bytes; 0 at the end of the file.
    Result<std::size_t> read(std::span<std::byte> buffer);
    Result<void> write(std::span<const std::byte> bytes);
    Result<std::uint64_t> size() const;
    Result<void> seek(std::uint64_t offset);
    void close();

private:
    explicit File(void* handle) : handle_(handle) {}
    void* handle_;
};

// The form of a path handed to file APIs: long absolute paths get the "\\?\" prefix.
std::wstring os_path(std::wstring_view path);

}  // namespace vm::platform
