// Files and folders. Paths are UTF-16 strings; long ones are handed to the OS in their
// extended-length form, so nothing here is limited to MAX_PATH.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// Creates one folder (its parent must exist) that many accounts use and only its creator
// changes: full control for the current user, SYSTEM and the Administrators, read and execute
// for every user, protected from the rights of the folder above and passed on below it. For
// folders at a drive root, whose inherited rights let every signed-in user change what other
// users put there. An existing folder is no error and keeps its rights.
Result<void> create_shared_directory(const std::wstring& path);

// The access list of such a folder for its creator's SID, in the system's descriptor text.
std::wstring shared_folder_access(std::wstring_view owner_sid);

// The final path of an existing folder or file: "\\?\C:\..." (or "\\?\UNC\..."), links and
// ".." resolved.
Result<std::wstring> final_path(const std::wstring& path);

// The file's first `limit` bytes at most. Every file the launcher reads has a size that a
// valid one cannot exceed, so an oversized file costs no more than a valid one.
Result<std::string> read_file(const std::wstring& path, std::size_t limit);

// read_file, with the file's last-write time taken through the same open handle, so that
// both belong to one version of the file.
struct TimedContent {
    std::string bytes;
    std::uint64_t last_write_time = 0;
};
Result<TimedContent> read_file_and_time(const std::wstring& path, std::size_t limit);

// Creates or truncates the file and writes all bytes.
Result<void> write_file(const std::wstring& path, std::string_view bytes);

// A name beside `path` that no other process uses at the same time: the path, this process's
// id and `ending` (net.edition -> net.edition.4312.tmp). Two starts that write at once never
// share a temporary file.
std::wstring temporary_name(const std::wstring& path, std::wstring_view ending = L"tmp");

// Removes the files in `folder` that temporary_name() made for processes that no longer run:
// what a start left behind when it was cut short. Those of running processes stay.
void remove_leftover_temporaries(const std::wstring& folder);

// Replaces `path` with a file holding `bytes` such that a reader, or the next start after a
// crash or a power loss, finds the old content or the new one and never a part of it: the
// bytes go to this process's temporary name beside it, are flushed to the disk, and the file
// is renamed over `path`. On failure the temporary file is removed and `path` is unchanged.
Result<void> replace_file(const std::wstring& path, std::string_view bytes);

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

// An entry with what its folder's listing holds about it: enough to tell, without opening
// the file, whether it is the same as at an earlier listing. Times are file times (100 ns
// ticks since 1601).
struct DirEntryDetails : DirEntry {
    bool is_reparse_point = false;  // a link, or any other entry whose content lies elsewhere
    std::uint64_t size = 0;
    std::uint64_t last_write_time = 0;
    std::uint64_t change_time = 0;  // 0 where the file system keeps none (FAT, exFAT)
};

// The entries of a folder as list_directory gives them, with sizes and times, read in
// batches through one open handle of the folder: no entry is opened or asked about on its
// own. The same rules for entries that cannot be reported, and the listing always ends.
Result<std::vector<DirEntryDetails>> list_directory_details(const std::wstring& path);

// A file opened for streaming; closed when dropped.
class File {
public:
    static Result<File> open_read(const std::wstring& path);
    // For reading, and nobody else may write to, rename or delete the file while it is open:
    // what was checked through this handle is what is used.
    static Result<File> open_read_unchanging(const std::wstring& path);
    static Result<File> create(const std::wstring& path);  // for writing, truncating
    // Reads up to buffer.size() bytes; 0 at the end of the file.
    Result<std::size_t> read(std::span<std::byte> buffer);
    Result<void> write(std::span<const std::byte> bytes);
    Result<std::uint64_t> size() const;
    Result<std::uint64_t> last_write_time() const;  // a file time
    Result<void> seek(std::uint64_t offset);
    // Makes what was written reach the disk itself, not only the system's cache.
    Result<void> flush();
    // Closes the file and reports whether that worked: a write the system could not
    // complete shows here. A file dropped without close() is closed silently.
    Result<void> close();

private:
    explicit File(FileHandle handle) : handle_(std::move(handle)) {}
    FileHandle handle_;
};

// An exclusive lock on a file, held until it is dropped. The system releases it when the
// process ends however it ends, so a killed holder never blocks anyone; its handle is never
// inherited by a child.
class FileLock {
public:
    // The lock when it is free; nothing when another process holds it.
    static Result<std::optional<FileLock>> try_take(const std::wstring& path);
    // Waits without a time limit until the lock is free, and takes it.
    static Result<FileLock> take(const std::wstring& path);

private:
    explicit FileLock(FileHandle handle) : handle_(std::move(handle)) {}
    FileHandle handle_;  // closing it releases the lock
};

// The form of a path handed to file APIs: long absolute paths get the "\\?\" prefix.
std::wstring os_path(std::wstring_view path);

}  // namespace vm::platform
