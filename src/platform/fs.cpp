/*
 * Wraps the Win32 file and folder calls behind functions that return a Result, and every path
 * reaches the system through os_path, which gives long paths their extended-length form. File and
 * FileLock each own one FileHandle, so dropping them closes the handle and, for a lock, releases
 * it. Folders are listed in two ways: name by name with FindFirstFileExW, or in batches through
 * one open folder handle; both loops hand each step to ListingFailures, whose go_on_after decides
 * whether they go on. replace_file writes under temporary_name, flushes, closes and renames over
 * the target. remove_leftover_temporaries later deletes such names whose embedded process id no
 * longer runs.
 */
#include "platform/fs.h"

#include "base/text.h"
#include "platform/handles.h"
#include "platform/listing_rules.h"
#include "platform/os_error.h"
#include "platform/rename.h"

#include <sddl.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace vm::platform {
namespace {

// A path whose attributes cannot be read counts as no folder, so callers treat it as absent.
bool is_directory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(os_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Opens with no data access and backup semantics, which follows links and opens folders.
FileHandle open_for_metadata(const std::wstring& path) {
    return FileHandle(CreateFileW(os_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Reads in chunks of at most 64 KiB until `limit` bytes are in or a read returns 0: with limit
// 100000 the first read asks for 65536 and the second for 34464. The result is never longer than
// `limit`, and a limit of 0 reads nothing.
Result<std::string> read_up_to(File& file, std::size_t limit) {
    std::string content;
    std::byte buffer[65536];
    while (content.size() < limit) {
        const std::size_t want = std::min(sizeof buffer, limit - content.size());
        auto got = file.read(std::span(buffer, want));
        if (!got) return pass(got);
        // A zero-byte read is the end of the file; without this break a file shorter than `limit`
        // would loop for ever.
        if (*got == 0) break;
        content.append(reinterpret_cast<const char*>(buffer), *got);
    }
    return content;
}

// The next entry of a listing: a failure other than the end is an entry the listing cannot
// report, which the caller steps over.
ListingStep next_entry(HANDLE find, WIN32_FIND_DATAW& data) {
    if (FindNextFileW(find, &data)) return ListingStep::entry;
    const DWORD code = GetLastError();
    return code == ERROR_NO_MORE_FILES ? ListingStep::end : ListingStep::failed;
}

// The next batch of a folder's entries into `buffer`; `code` keeps the error of a failure.
ListingStep next_batch(HANDLE folder, std::span<std::uint64_t> buffer, DWORD& code) {
    // On success the buffer holds a chain of records; `code` is written only on failure, so it
    // keeps the error of the latest failed call.
    if (GetFileInformationByHandleEx(folder, FileIdBothDirectoryInfo, buffer.data(), static_cast<DWORD>(buffer.size_bytes()))) {
        return ListingStep::entry;
    }
    code = GetLastError();
    // A folder with nothing to list (a drive root has no "." or "..") ends at once.
    return code == ERROR_NO_MORE_FILES || code == ERROR_FILE_NOT_FOUND ? ListingStep::end : ListingStep::failed;
}

// Walks the records through NextEntryOffset, stopping at an offset of 0 (the last record) or where
// a whole record header no longer fits in the buffer.
void take_batch(std::span<const std::uint64_t> buffer, std::vector<DirEntryDetails>& entries) {
    const auto* bytes = reinterpret_cast<const std::byte*>(buffer.data());
    std::size_t offset = 0;
    while (offset + sizeof(FILE_ID_BOTH_DIR_INFO) <= buffer.size_bytes()) {
        const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes + offset);
        // FileNameLength counts bytes, not characters, and the name has no terminating null.
        const std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
        if (name != L"." && name != L"..") {
            DirEntryDetails entry;
            // For a reparse point the field of the extended attributes' size holds its tag.
            static_cast<DirEntry&>(entry) = entry_kind(info->FileAttributes, info->EaSize);
            entry.name = name;
            entry.is_reparse_point = (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            entry.size = static_cast<std::uint64_t>(info->EndOfFile.QuadPart);
            entry.last_write_time = static_cast<std::uint64_t>(info->LastWriteTime.QuadPart);
            entry.change_time = static_cast<std::uint64_t>(info->ChangeTime.QuadPart);
            entries.push_back(std::move(entry));
        }
        if (info->NextEntryOffset == 0) break;
        offset += info->NextEntryOffset;
    }
}

}  // namespace

void* FileTraits::invalid() { return INVALID_HANDLE_VALUE; }
void FileTraits::close(void* handle) { CloseHandle(handle); }

// Paths under 240 characters, or already starting with "\\?\" or "\\.\", pass unchanged. Others
// are made absolute and prefixed: "\\server\share\..." becomes "\\?\UNC\server\share\...",
// "C:\..." becomes "\\?\C:\...".
std::wstring os_path(std::wstring_view path) {
    // CreateDirectoryW is the tightest limit: 248 characters.
    constexpr std::size_t kShortEnough = 240;
    if (path.size() < kShortEnough || path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) return std::wstring(path);
    const std::wstring source(path);
    DWORD size = GetFullPathNameW(source.c_str(), 0, nullptr, nullptr);
    std::wstring full;
    // The call with size 0 returns the size needed, terminator included; a call that fits returns
    // the length without it, so written < size means done and the resize drops the terminator's
    // slot. Otherwise written is the new size needed (the current folder may have changed) and the
    // call is repeated.
    while (size != 0) {
        full.resize(size);
        const DWORD written = GetFullPathNameW(source.c_str(), size, full.data(), nullptr);
        if (written < size) {
            full.resize(written);
            break;
        }
        size = written;
    }
    // Where the full path cannot be had, the path goes to the system as given.
    if (size == 0 || full.empty()) return source;
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

DirEntry entry_kind(std::uint32_t attributes, std::uint32_t reparse_tag) {
    DirEntry entry;
    entry.is_directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The tag is read only when the reparse-point bit is set; for other entries the field holds
    // something else.
    entry.is_name_surrogate = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparse_tag);
    return entry;
}

// Opening with no data access needs no rights to the content, so a file the caller may not read
// still counts.
bool exists(const std::wstring& path) {
    if (open_for_metadata(path)) return true;
    const DWORD code = GetLastError();
    // Held open without sharing by someone else: it is there all the same.
    return code == ERROR_SHARING_VIOLATION;
}

// Creates from the top down by recursion: for "C:\a\b\c" with only "C:\a" present, the first try
// fails with ERROR_PATH_NOT_FOUND, "C:\a\b" is made, then "c" is tried again.
Result<void> create_directories(const std::wstring& path) {
    if (path.empty()) return {};
    if (CreateDirectoryW(os_path(path).c_str(), nullptr)) return {};
    DWORD code = GetLastError();
    // A folder that is there is no error, whatever the creation said: a drive root, a
    // read-only medium or a parent without write rights refuse before they see it exists.
    if (is_directory(path)) return {};
    // Only a missing parent is worth recursing for; any other error is final.
    if (code != ERROR_PATH_NOT_FOUND) return fail(LaunchError::os(code));
    const std::wstring parent = parent_of(path);
    // Stops the recursion at a root, where parent_of gives nothing or the same path.
    if (parent.empty() || parent == path) return fail(LaunchError::os(code));
    if (auto made = create_directories(parent); !made) return made;
    if (CreateDirectoryW(os_path(path).c_str(), nullptr)) return {};
    // A second creator may have made the folder between the two tries; the check below accepts
    // that.
    code = GetLastError();
    if (is_directory(path)) return {};
    return fail(LaunchError::os(code));
}

// In this text, "D:P" is a protected access list, "OICI" passes each entry to files and folders
// inside, FA is full access, FRFX read and execute, and SY, BA and BU are SYSTEM, the
// Administrators and the Users group. owner_sid goes in as given.
std::wstring shared_folder_access(std::wstring_view owner_sid) {
    // Protected (nothing inherited from the drive root, whose rights let any signed-in user
    // change what is inside): full control for the creator, SYSTEM and the Administrators;
    // read and execute for every user, because files hard-linked from here into an
    // environment carry this list with them. Passed on to everything created inside.
    std::wstring sddl = L"D:P(A;OICI;FA;;;";
    sddl += owner_sid;
    sddl += L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";
    return sddl;
}

// Gets the process's user SID, turns it into text, builds the access list with
// shared_folder_access, converts that to a security descriptor and creates the folder with it. The
// descriptor counts only at creation, so an existing folder keeps its rights.
Result<void> create_shared_directory(const std::wstring& path) {
    auto dll = advapi32();
    if (!dll) return pass(dll);
    const Advapi32Functions& api = **dll;
    HANDLE raw_token = nullptr;
    if (!api.OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token)) return last_error();
    KernelHandle token(raw_token);
    DWORD size = 0;
    // This first call only reports the size needed; its failure is expected.
    api.GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    // A size of 0 means the first call failed for a reason other than the buffer's size.
    if (size == 0 || !api.GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return last_error();
    wchar_t* sid = nullptr;
    if (!api.ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) return last_error();
    // The SID text and the descriptor were allocated by the system and are freed with LocalFree
    // when these owners go out of scope.
    const LocalMemory sid_memory(sid);
    const std::wstring sddl = shared_folder_access(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!api.ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        return last_error();
    }
    const LocalMemory descriptor_memory(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    if (CreateDirectoryW(os_path(path).c_str(), &attributes)) return {};
    const DWORD code = GetLastError();
    // ERROR_ALREADY_EXISTS alone would also accept a file of that name; only a folder counts.
    if (code == ERROR_ALREADY_EXISTS && is_directory(path)) return {};
    return fail(LaunchError::os(code));
}

// Starts with MAX_PATH characters; a result that does not fit comes back as the size needed, so
// the buffer grows and the call is repeated.
Result<std::wstring> final_path(const std::wstring& path) {
    FileHandle handle = open_for_metadata(path);
    if (!handle) return last_error();
    std::wstring out(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle.get(), out.data(), static_cast<DWORD>(out.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return last_error();
        if (length < out.size()) {
            out.resize(length);
            return out;
        }
        out.resize(length + 1);
    }
}

Result<std::string> read_file(const std::wstring& path, std::size_t limit) {
    auto file = File::open_read(path);
    if (!file) return pass(file);
    return read_up_to(*file, limit);
}

Result<TimedContent> read_file_and_time(const std::wstring& path, std::size_t limit) {
    auto file = File::open_read(path);
    if (!file) return pass(file);
    // The time is read before the content, through the same handle.
    auto time = file->last_write_time();
    if (!time) return pass(time);
    auto bytes = read_up_to(*file, limit);
    if (!bytes) return pass(bytes);
    return TimedContent{std::move(*bytes), *time};
}

Result<void> write_file(const std::wstring& path, std::string_view bytes) {
    auto file = File::create(path);
    if (!file) return pass(file);
    // No flush: the bytes may still be in the system's cache when this returns, but a failed final
    // write shows up in close().
    if (auto written = file->write(std::as_bytes(std::span(bytes.data(), bytes.size()))); !written) return written;
    return file->close();
}

// The ending is not checked: one that holds a dot makes a name that temporary_owner does not read
// back, so remove_leftover_temporaries never removes it.
std::wstring temporary_name(const std::wstring& path, std::wstring_view ending) {
    std::wstring name = path;
    name += L'.';
    name += std::to_wstring(GetCurrentProcessId());
    name += L'.';
    name += ending;
    return name;
}

namespace {

// The process id inside a name that temporary_name() made: "<name>.<digits>.<ending>".
std::optional<DWORD> temporary_owner(std::wstring_view name) {
    // Takes the text between the last two dots: "state.4312.tmp" gives "4312". Any name of that
    // shape qualifies, so "report.17.txt" gives 17.
    const auto last = name.rfind(L'.');
    // A last dot at index 0 would make last - 1 wrap around below.
    if (last == std::wstring_view::npos || last == 0) return std::nullopt;
    const auto before = name.rfind(L'.', last - 1);
    if (before == std::wstring_view::npos) return std::nullopt;
    const std::wstring_view digits = name.substr(before + 1, last - before - 1);
    // At most 10 digits keeps the 64-bit sum from overflowing; the check after the loop rejects
    // values above 32 bits.
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    std::uint64_t id = 0;
    for (const wchar_t c : digits) {
        if (c < L'0' || c > L'9') return std::nullopt;
        id = id * 10 + static_cast<std::uint64_t>(c - L'0');
    }
    if (id > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<DWORD>(id);
}

// Errs towards "runs": only ERROR_INVALID_PARAMETER, no such process, counts as gone, so a process
// we may not open keeps its files. A zero wait times out while the process lives; an exited
// process is signalled.
bool process_runs(DWORD id) {
    if (id == GetCurrentProcessId()) return true;
    KernelHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
    if (!process) {
        // No such process; one that exists but is not ours to open still runs.
        return GetLastError() != ERROR_INVALID_PARAMETER;
    }
    return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace

// Everything here is best effort: a folder that cannot be listed, or a file that cannot be
// removed, is left as it is. Folders are skipped even when their names match.
void remove_leftover_temporaries(const std::wstring& folder) {
    auto entries = list_directory(folder);
    if (!entries) return;
    for (const auto& entry : *entries) {
        if (entry.is_directory) continue;
        const auto owner = temporary_owner(entry.name);
        if (owner && !process_runs(*owner)) (void)remove_file(join(folder, entry.name));
    }
}

Result<void> replace_file(const std::wstring& path, std::string_view bytes) {
    const std::wstring temporary = temporary_name(path);
    // One lambda holds every step, so each failure, the rename's included, leads to the single
    // removal of the temporary file below.
    auto written = [&]() -> Result<void> {
        auto file = File::create(temporary);
        if (!file) return pass(file);
        if (auto put = file->write(std::as_bytes(std::span(bytes.data(), bytes.size()))); !put) return put;
        if (auto flushed = file->flush(); !flushed) return flushed;
        // Closing before the rename reports a write the system could not complete before the file
        // takes the name.
        if (auto closed = file->close(); !closed) return closed;
        return rename_replace(temporary, path);
    }();
    if (!written) (void)remove_file(temporary);
    return written;
}

Result<void> rename_replace(const std::wstring& from, const std::wstring& to) {
    if (MoveFileExW(os_path(from).c_str(), os_path(to).c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
    const DWORD code = GetLastError();
    // Only access denied is retried, through rename_replace_by_handle; any other error is
    // returned.
    if (code == ERROR_ACCESS_DENIED) return rename_replace_by_handle(from, to);
    return fail(LaunchError::os(code));
}

Result<void> remove_file(const std::wstring& path) {
    if (DeleteFileW(os_path(path).c_str())) return {};
    return last_error();
}

Result<std::vector<DirEntry>> list_directory(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    // FindExInfoBasic leaves out the short names; for a reparse point, dwReserved0 holds the
    // reparse tag.
    FindHandle find(FindFirstFileExW(os_path(join(path, L"*")).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, 0));
    if (!find) return last_error();
    std::vector<DirEntry> entries;
    ListingStep step = ListingStep::entry;
    ListingFailures failures;
    do {
        const std::wstring_view name = data.cFileName;
        // After a failed step `data` still holds the previous entry, which would otherwise be
        // added twice. The first pass uses the entry from FindFirstFileExW, hence `step` starts as
        // entry.
        if (step == ListingStep::entry && name != L"." && name != L"..") {
            DirEntry entry = entry_kind(data.dwFileAttributes, data.dwReserved0);
            entry.name = name;
            entries.push_back(std::move(entry));
        }
        step = next_entry(find.get(), data);
    } while (failures.go_on_after(step));
    return entries;
}

Result<std::vector<DirEntryDetails>> list_directory_details(const std::wstring& path) {
    // Backup semantics are what let CreateFileW open a folder; FILE_LIST_DIRECTORY is the right
    // the listing needs.
    FileHandle folder(CreateFileW(os_path(path).c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder) return last_error();
    // Room for many entries per call; the records in it are 8-byte aligned.
    constexpr std::size_t kWords = 64 * 1024 / sizeof(std::uint64_t);
    // 8192 words, 64 KiB, left uninitialised: take_batch reads only the records the system wrote.
    const auto words = std::make_unique_for_overwrite<std::uint64_t[]>(kWords);
    const std::span<std::uint64_t> buffer(words.get(), kWords);
    std::vector<DirEntryDetails> entries;
    bool listed = false;
    DWORD code = 0;
    ListingStep step = ListingStep::end;
    ListingFailures failures;
    do {
        step = next_batch(folder.get(), buffer, code);
        if (step == ListingStep::entry) {
            take_batch(buffer, entries);
            listed = true;
        }
    } while (failures.go_on_after(step));
    // Nothing but failures: the folder cannot be listed.
    if (!listed && step == ListingStep::failed) return fail(LaunchError::os(code));
    return entries;
}

namespace {

// OPEN_ALWAYS creates the lock file the first time; its content is never read or written.
Result<FileHandle> open_lock_file(const std::wstring& path) {
    // Shared for reading and writing: the lock is the byte range, not the open file.
    FileHandle file(CreateFileW(os_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return last_error();
    return file;
}

bool lock(HANDLE file, DWORD flags) {
    // A zeroed OVERLAPPED locks from offset 0; with the length of 1 the lock is a single byte. On
    // this synchronous handle, a call without LOCKFILE_FAIL_IMMEDIATELY waits until the byte is
    // free.
    OVERLAPPED at{};
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | flags, 0, 1, 0, &at) != 0;
}

}  // namespace

Result<std::optional<FileLock>> FileLock::try_take(const std::wstring& path) {
    auto file = open_lock_file(path);
    if (!file) return pass(file);
    if (lock(file->get(), LOCKFILE_FAIL_IMMEDIATELY)) return std::optional<FileLock>(FileLock(std::move(*file)));
    const DWORD code = GetLastError();
    // The byte held elsewhere is reported as one of these two errors; the empty result drops the
    // open handle with it.
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return std::optional<FileLock>();
    return fail(LaunchError::os(code));
}

Result<FileLock> FileLock::take(const std::wstring& path) {
    auto file = open_lock_file(path);
    if (!file) return pass(file);
    if (!lock(file->get(), 0)) return last_error();
    return FileLock(std::move(*file));
}

Result<File> File::open_read(const std::wstring& path) {
    // Shares everything, so others may write, rename or delete the file while it is read.
    FileHandle h(CreateFileW(os_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h) return last_error();
    return File(std::move(h));
}

Result<File> File::open_read_unchanging(const std::wstring& path) {
    // Read sharing only: the open fails with a sharing violation if anyone already has the file
    // open for writing or deleting.
    FileHandle h(CreateFileW(os_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                             nullptr));
    if (!h) return last_error();
    return File(std::move(h));
}

Result<File> File::create(const std::wstring& path) {
    // CREATE_ALWAYS truncates an existing file; others may read or delete it but not write.
    FileHandle h(CreateFileW(os_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return last_error();
    return File(std::move(h));
}

Result<void> File::flush() {
    if (!FlushFileBuffers(handle_.get())) return last_error();
    return {};
}

Result<void> File::close() {
    if (!handle_) return {};
    // release() empties the owner before CloseHandle, so even a failed close leaves nothing to
    // close again and a second close() returns at once.
    if (!CloseHandle(handle_.release())) return last_error();
    return {};
}

Result<std::size_t> File::read(std::span<std::byte> buffer) {
    DWORD got = 0;
    // One call reads at most 1 GiB, so the count fits a DWORD; callers loop on the returned count.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), 1u << 30));
    if (!ReadFile(handle_.get(), buffer.data(), want, &got, nullptr)) return last_error();
    return static_cast<std::size_t>(got);
}

Result<void> File::write(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        DWORD put = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(handle_.get(), bytes.data(), want, &put, nullptr)) return last_error();
        // WriteFile may take fewer bytes than asked; the span advances by what was taken, so 3 GiB
        // goes in three 1 GiB calls.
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
    // LastWriteTime is a file time, 100 ns ticks since 1601.
    if (!GetFileInformationByHandleEx(handle_.get(), FileBasicInfo, &info, sizeof info)) return last_error();
    return static_cast<std::uint64_t>(info.LastWriteTime.QuadPart);
}

Result<void> File::seek(std::uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    // The offset counts from the start of the file, not from the current position.
    if (!SetFilePointerEx(handle_.get(), to, nullptr, FILE_BEGIN)) return last_error();
    return {};
}

}  // namespace vm::platform
