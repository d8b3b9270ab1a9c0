#include "platform/shared_folder.h"

#include "base/text.h"
#include "platform/handles.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "platform/shared_folder_rules.h"

#include <sddl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vm::platform {
namespace {

constexpr NtStatus kBufferTooSmall = static_cast<NtStatus>(0xC0000023);
constexpr NtStatus kBufferOverflow = static_cast<NtStatus>(0x80000005);

LaunchError status_error(const NtdllFunctions& nt, NtStatus status) { return LaunchError::os(nt.RtlNtStatusToDosError(status)); }

// The current user's SID in its text form, from the process's token.
Result<std::string> current_user_sid(const NtdllFunctions& nt) {
    HANDLE raw_token = nullptr;
    NtStatus status = nt.NtOpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token);
    if (status < 0) return fail(status_error(nt, status));
    const KernelHandle token(raw_token);
    std::vector<std::byte> user(64);
    for (;;) {
        ULONG needed = 0;
        status = nt.NtQueryInformationToken(token.get(), TokenUser, user.data(), static_cast<ULONG>(user.size()), &needed);
        if (status >= 0) break;
        if ((status != kBufferTooSmall && status != kBufferOverflow) || needed <= user.size()) return fail(status_error(nt, status));
        user.resize(needed);
    }
    // The SID lies inside the same buffer, behind the pointer to it.
    const auto at = reinterpret_cast<std::uintptr_t>(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
    const auto start = reinterpret_cast<std::uintptr_t>(user.data());
    if (at < start || at - start >= user.size()) return fail(LaunchError::os(ERROR_INVALID_SID));
    auto text = sid_text(std::span(user).subspan(at - start));
    if (!text) return fail(LaunchError::os(ERROR_INVALID_SID));
    return std::move(*text);
}

enum class EntryType { folder, file };

// Whether an open entry is what it should be (a folder or a file itself, not a link or
// junction: whoever made one can point it elsewhere after any check) and nobody but `user`,
// SYSTEM and the Administrators may change it (shared_folder_rules.h).
Result<bool> entry_trusted(const NtdllFunctions& nt, HANDLE handle, const std::wstring& path, EntryType kind, const std::string& user) {
    BY_HANDLE_FILE_INFORMATION entry{};
    if (!GetFileInformationByHandle(handle, &entry)) return last_error();
    const bool is_folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || is_folder != (kind == EntryType::folder)) return false;
    // The entry as its folder lists it too: Wine opens a host's symbolic link as its target
    // whatever the flags, and shows the link only in the listing.
    WIN32_FIND_DATAW listed;
    const FindHandle find(FindFirstFileExW(os_path(path).c_str(), FindExInfoBasic, &listed, FindExSearchNameMatch, nullptr, 0));
    if (!find) return last_error();
    if (listed.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
    std::vector<std::byte> descriptor(512);
    for (;;) {
        ULONG needed = 0;
        const NtStatus status = nt.NtQuerySecurityObject(handle, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                                         descriptor.data(), static_cast<ULONG>(descriptor.size()), &needed);
        if (status >= 0) break;
        if (status != kBufferTooSmall || needed <= descriptor.size()) return fail(status_error(nt, status));
        descriptor.resize(needed);
    }
    const auto security = read_security_descriptor(descriptor);
    return security.has_value() && only_trusted_may_change(*security, user);
}

bool not_there(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// The folder entry itself, not what it points to (a junction or link that another account
// made can be pointed elsewhere after any check of its target), held without delete sharing:
// nobody can rename or delete it while the handle lives. Opened for listing, since only a
// handle with data access counts when the system weighs sharing.
FileHandle open_folder_held(const std::wstring& path) {
    return FileHandle(CreateFileW(os_path(path).c_str(), FILE_LIST_DIRECTORY | READ_CONTROL | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

}  // namespace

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

Result<void> create_shared_directory(const std::wstring& path) {
    auto nt = ntdll();
    if (!nt) return pass(nt);
    auto user = current_user_sid(**nt);
    if (!user) return pass(user);
    auto dll = advapi32();
    if (!dll) return pass(dll);
    const Advapi32Functions& api = **dll;
    const std::wstring sddl = shared_folder_access(to_utf16(*user));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!api.ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        return last_error();
    }
    const LocalMemory descriptor_memory(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    if (CreateDirectoryW(os_path(path).c_str(), &attributes)) return {};
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS && is_directory(path)) return {};
    return fail(LaunchError::os(code));
}

Result<std::optional<FileHandle>> hold_trusted_shared_folder(const std::wstring& path) {
    auto nt = ntdll();
    if (!nt) return pass(nt);
    auto user = current_user_sid(**nt);
    if (!user) return pass(user);
    FileHandle folder = open_folder_held(path);
    if (!folder) return last_error();
    auto trusted = entry_trusted(**nt, folder.get(), path, EntryType::folder, *user);
    if (!trusted) return pass(trusted);
    if (!*trusted) return std::nullopt;
    return std::optional<FileHandle>(std::move(folder));
}

Result<bool> shared_folder_trusted(const std::wstring& path) {
    auto held = hold_trusted_shared_folder(path);
    if (!held) return pass(held);
    return held->has_value();
}

Result<GuardedFile> read_guarded_file(const std::wstring& path, std::size_t limit) {
    // The folder is held until the file is read: it cannot be renamed away and replaced
    // between its check and the file's.
    const std::wstring folder_path = parent_of(path);
    const FileHandle folder = open_folder_held(folder_path);
    if (!folder) {
        const DWORD code = GetLastError();
        if (not_there(code)) return GuardedFile{};
        return fail(LaunchError::os(code));
    }
    // Asked only now: where there is no such folder, a start reads no account.
    auto nt = ntdll();
    if (!nt) return pass(nt);
    auto user = current_user_sid(**nt);
    if (!user) return pass(user);
    auto folder_trusted = entry_trusted(**nt, folder.get(), folder_path, EntryType::folder, *user);
    if (!folder_trusted) return pass(folder_trusted);
    // What is checked through this handle is what is read: nobody may write to it meanwhile.
    const FileHandle file(CreateFileW(os_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        const DWORD code = GetLastError();
        if (not_there(code)) return GuardedFile{};
        return fail(LaunchError::os(code));
    }
    if (!*folder_trusted) return GuardedFile{GuardedFile::State::open_to_others, {}};
    auto file_trusted = entry_trusted(**nt, file.get(), path, EntryType::file, *user);
    if (!file_trusted) return pass(file_trusted);
    if (!*file_trusted) return GuardedFile{GuardedFile::State::open_to_others, {}};
    GuardedFile read{GuardedFile::State::read, {}};
    char buffer[4096];
    while (read.content.size() < limit) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(sizeof buffer, limit - read.content.size()));
        if (!ReadFile(file.get(), buffer, want, &got, nullptr)) return last_error();
        if (got == 0) break;
        read.content.append(buffer, got);
    }
    return read;
}

}  // namespace vm::platform
