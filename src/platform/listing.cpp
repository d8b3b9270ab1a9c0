#include "platform/listing.h"

#include "base/text.h"
#include "platform/handles.h"
#include "platform/listing_rules.h"
#include "platform/os_error.h"
#include "platform/paths.h"

#include <memory>
#include <span>
#include <utility>

namespace vm::platform {
namespace {

// The next entry of a listing: a failure other than the end is an entry the listing cannot
// report, which the caller steps over.
ListingStep next_entry(HANDLE find, WIN32_FIND_DATAW& data) {
    if (FindNextFileW(find, &data)) return ListingStep::entry;
    const DWORD code = GetLastError();
    return code == ERROR_NO_MORE_FILES ? ListingStep::end : ListingStep::failed;
}

// The next batch of a folder's entries into `buffer`; `code` keeps the error of a failure.
ListingStep next_batch(HANDLE folder, std::span<std::uint64_t> buffer, DWORD& code) {
    if (GetFileInformationByHandleEx(folder, FileIdBothDirectoryInfo, buffer.data(), static_cast<DWORD>(buffer.size_bytes()))) {
        return ListingStep::entry;
    }
    code = GetLastError();
    // A folder with nothing to list (a drive root has no "." or "..") ends at once.
    return code == ERROR_NO_MORE_FILES || code == ERROR_FILE_NOT_FOUND ? ListingStep::end : ListingStep::failed;
}

void take_batch(std::span<const std::uint64_t> buffer, std::vector<DirEntryDetails>& entries) {
    const auto* bytes = reinterpret_cast<const std::byte*>(buffer.data());
    std::size_t offset = 0;
    while (offset + sizeof(FILE_ID_BOTH_DIR_INFO) <= buffer.size_bytes()) {
        const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes + offset);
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

DirEntry entry_kind(std::uint32_t attributes, std::uint32_t reparse_tag) {
    DirEntry entry;
    entry.is_directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.is_name_surrogate = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparse_tag);
    return entry;
}

Result<std::vector<DirEntry>> list_directory(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    FindHandle find(FindFirstFileExW(os_path(join(path, L"*")).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                     nullptr, 0));
    if (!find) return last_error();
    std::vector<DirEntry> entries;
    ListingStep step = ListingStep::entry;
    ListingFailures failures;
    do {
        const std::wstring_view name = data.cFileName;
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
    FileHandle folder(CreateFileW(os_path(path).c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder) return last_error();
    // Room for many entries per call; the records in it are 8-byte aligned.
    constexpr std::size_t kWords = 64 * 1024 / sizeof(std::uint64_t);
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

}  // namespace vm::platform
