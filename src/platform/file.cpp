/*
 * Wraps Win32 file handles in File, whose openers pick access and sharing for each use, and builds
 * whole-file helpers on it. The reading helpers open through open_read and hand the handle to
 * read_up_to. replace_file writes a temporary through create, then flushes it, closes it and
 * passes it to rename_replace. Each path is passed through os_path before it reaches the system.
 */
#include "platform/file.h"

#include "platform/handles.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/rename.h"
#include "platform/temporaries.h"

#include <algorithm>

namespace vm::platform {
namespace {

// Reads in chunks of at most 64 KiB and never asks for more than what is left under the limit, so
// a 100000-byte limit takes 65536 and then 34464 bytes; a read of 0 ends early at the end of the
// file, and a limit of 0 reads nothing.
Result<std::string> read_up_to(File& file, std::size_t limit) {
    std::string content;
    std::byte buffer[65536];
    while (content.size() < limit) {
        const std::size_t want = std::min(sizeof buffer, limit - content.size());
        auto got = file.read(std::span(buffer, want));
        if (!got) return pass(got);
        if (*got == 0) break;
        content.append(reinterpret_cast<const char*>(buffer), *got);
    }
    return content;
}

}  // namespace

void* FileTraits::invalid() { return INVALID_HANDLE_VALUE; }
void FileTraits::close(void* handle) { CloseHandle(handle); }

Result<std::string> read_file(const std::wstring& path, std::size_t limit) {
    auto file = File::open_read(path);
    if (!file) return pass(file);
    return read_up_to(*file, limit);
}

Result<std::optional<std::string>> read_file_if_present(const std::wstring& path, std::size_t limit) {
    auto file = File::open_read(path);
    if (!file) {
        const auto code = file.error().os_code();
        // Only a missing file or a missing folder becomes an empty optional; access denied,
        // sharing violations and every other error still fail.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return std::optional<std::string>();
        return pass(file);
    }
    auto content = read_up_to(*file, limit);
    if (!content) return pass(content);
    return std::optional<std::string>(std::move(*content));
}

Result<TimedContent> read_file_and_time(const std::wstring& path, std::size_t limit) {
    auto file = File::open_read(path);
    if (!file) return pass(file);
    auto time = file->last_write_time();
    if (!time) return pass(time);
    auto bytes = read_up_to(*file, limit);
    if (!bytes) return pass(bytes);
    return TimedContent{std::move(*bytes), *time};
}

Result<void> write_file(const std::wstring& path, std::string_view bytes) {
    auto file = File::create(path);
    if (!file) return pass(file);
    // When a write fails, only that write's error is reported and the file is dropped unclosed;
    // otherwise close() reports an error the system shows only at close.
    if (auto written = file->write(std::as_bytes(std::span(bytes.data(), bytes.size()))); !written) return written;
    return file->close();
}

Result<void> replace_file(const std::wstring& path, std::string_view bytes) {
    const std::wstring temporary = temporary_name(path);
    auto written = [&]() -> Result<void> {
        auto file = File::create(temporary);
        if (!file) return pass(file);
        if (auto put = file->write(std::as_bytes(std::span(bytes.data(), bytes.size()))); !put) return put;
        // Flushing before the rename means the new bytes are on the disk before the name points at
        // them.
        if (auto flushed = file->flush(); !flushed) return flushed;
        if (auto closed = file->close(); !closed) return closed;
        return rename_replace(temporary, path);
    }();
    // Any failed step, the rename included, removes the temporary; a failure of that removal is
    // ignored so the caller sees the first error.
    if (!written) (void)remove_file(temporary);
    return written;
}

Result<void> rename_replace(const std::wstring& from, const std::wstring& to) {
    if (MoveFileExW(os_path(from).c_str(), os_path(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    const DWORD code = GetLastError();
    // Only access denied takes the handle route; every other code from MoveFileExW is returned as
    // it is.
    if (code == ERROR_ACCESS_DENIED) return rename_replace_by_handle(from, to);
    return fail(LaunchError::os(code));
}

Result<void> remove_file(const std::wstring& path) {
    if (DeleteFileW(os_path(path).c_str())) return {};
    return last_error();
}

Result<File> File::open_read(const std::wstring& path) {
    // Sharing read, write and delete lets other processes keep writing, renaming or deleting the
    // file while it is read.
    FileHandle h(CreateFileW(os_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h) return last_error();
    return File(std::move(h));
}

Result<File> File::open_read_unchanging(const std::wstring& path) {
    FileHandle h(CreateFileW(os_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                             nullptr));
    if (!h) return last_error();
    return File(std::move(h));
}

Result<File> File::create(const std::wstring& path) {
    // CREATE_ALWAYS truncates an existing file; the sharing lets others read or delete it while it
    // is being written.
    FileHandle h(CreateFileW(os_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return last_error();
    return File(std::move(h));
}

Result<File> File::open_append(const std::wstring& path) {
    // FILE_APPEND_DATA without plain write access makes each write go to the file's end as it is
    // at that moment, even after another writer has extended it; FILE_READ_ATTRIBUTES keeps size()
    // and last_write_time() usable.
    FileHandle h(CreateFileW(os_path(path).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return last_error();
    return File(std::move(h));
}

Result<void> File::flush() {
    if (!FlushFileBuffers(handle_.get())) return last_error();
    return {};
}

Result<void> File::close() {
    if (!handle_) return {};
    // release() gives up the handle before CloseHandle, so the destructor does not close it again
    // and a second close() returns success.
    if (!CloseHandle(handle_.release())) return last_error();
    return {};
}

Result<std::size_t> File::read(std::span<std::byte> buffer) {
    DWORD got = 0;
    // Each call asks for at most 1 GiB so the count fits a DWORD; a bigger buffer simply gets a
    // short read.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    if (!ReadFile(handle_.get(), buffer.data(), want, &got, nullptr)) return last_error();
    return static_cast<std::size_t>(got);
}

Result<void> File::write(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        DWORD put = 0;
        // Writes in pieces of at most 1 GiB and advances by what each call put, so a short write
        // goes on from where it stopped.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(handle_.get(), bytes.data(), want, &put, nullptr)) return last_error();
        bytes = bytes.subspan(put);
    }
    return {};
}

Result<std::uint64_t> File::size() const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_.get(), &size)) return last_error();
    return static_cast<std::uint64_t>(size.QuadPart);
}

Result<std::uint64_t> File::last_write_time() const {
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(handle_.get(), FileBasicInfo, &info, sizeof info)) return last_error();
    return static_cast<std::uint64_t>(info.LastWriteTime.QuadPart);
}

Result<std::uint32_t> File::link_count() const {
    // The standard information alone: GetFileInformationByHandle asks the volume for its
    // serial number too, which costs more than the read of a small file under Wine.
    FILE_STANDARD_INFO info{};
    if (!GetFileInformationByHandleEx(handle_.get(), FileStandardInfo, &info, sizeof info)) return last_error();
    return static_cast<std::uint32_t>(info.NumberOfLinks);
}

Result<std::wstring> File::final_path() const { return final_path_of(handle_.get()); }

Result<void> File::seek(std::uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_.get(), to, nullptr, FILE_BEGIN)) return last_error();
    return {};
}

}  // namespace vm::platform
