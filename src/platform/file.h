// Files: streaming, whole-file reads with a bound, and replacement that a crash cannot tear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "platform/handle.h"

namespace vm::platform {

// The file's first `limit` bytes at most. Every file the launcher reads has a size that a
// valid one cannot exceed, so an oversized file costs no more than a valid one.
Result<std::string> read_file(const std::wstring& path, std::size_t limit);

// read_file, with a file that is not there (nor its folder) told apart: nothing.
Result<std::optional<std::string>> read_file_if_present(const std::wstring& path, std::size_t limit);

// read_file, with the file's last-write time taken through the same open handle, so that
// both belong to one version of the file.
struct TimedContent {
    std::string bytes;
    std::uint64_t last_write_time = 0;
};
Result<TimedContent> read_file_and_time(const std::wstring& path, std::size_t limit);

// Creates or truncates the file and writes all bytes.
Result<void> write_file(const std::wstring& path, std::string_view bytes);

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

// A file opened for streaming; closed when dropped.
class File {
public:
    static Result<File> open_read(const std::wstring& path);
    // For reading, and nobody else may write to, rename or delete the file while it is open:
    // what was checked through this handle is what is used.
    static Result<File> open_read_unchanging(const std::wstring& path);
    static Result<File> create(const std::wstring& path);  // for writing, truncating
    // For writing at its end, made when missing. Others may read, write, rename and delete
    // it meanwhile: a log that another run is writing can be rotated under it.
    static Result<File> open_append(const std::wstring& path);
    // Reads up to buffer.size() bytes; 0 at the end of the file.
    Result<std::size_t> read(std::span<std::byte> buffer);
    Result<void> write(std::span<const std::byte> bytes);
    Result<std::uint64_t> size() const;
    Result<std::uint64_t> last_write_time() const;  // a file time
    // How many names the file has: above 1 for a file hard-linked from elsewhere.
    Result<std::uint32_t> link_count() const;
    // Its final path now: where it lies, also after another process renamed it.
    Result<std::wstring> final_path() const;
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

}  // namespace vm::platform
