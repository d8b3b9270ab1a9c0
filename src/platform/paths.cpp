#include "platform/paths.h"

#include "base/path_form.h"
#include "base/text.h"
#include "platform/handles.h"
#include "platform/listing.h"
#include "platform/os_error.h"

#include <optional>

namespace vm::platform {
namespace {

// Opens with no data access and backup semantics, which follows links and opens folders.
FileHandle open_for_metadata(const std::wstring& path) {
    return FileHandle(CreateFileW(os_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace

std::wstring os_path(std::wstring_view path) {
    // CreateDirectoryW is the tightest limit: 248 characters.
    constexpr std::size_t kShortEnough = 240;
    if (path.size() < kShortEnough || read_path_form(path).prefix != PathPrefix::None) return std::wstring(path);
    const std::wstring source(path);
    DWORD size = GetFullPathNameW(source.c_str(), 0, nullptr, nullptr);
    std::wstring full;
    while (size != 0) {
        full.resize(size);
        const DWORD written = GetFullPathNameW(source.c_str(), size, full.data(), nullptr);
        if (written < size) {
            full.resize(written);
            break;
        }
        size = written;
    }
    if (size == 0 || full.empty()) return source;
    if (read_path_form(full).root == PathRoot::Share) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

bool exists(const std::wstring& path) {
    if (open_for_metadata(path)) return true;
    const DWORD code = GetLastError();
    // Held open without sharing by someone else: it is there all the same.
    return code == ERROR_SHARING_VIOLATION;
}

bool is_directory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(os_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

Result<void> create_directories(const std::wstring& path) {
    if (path.empty()) return {};
    if (CreateDirectoryW(os_path(path).c_str(), nullptr)) return {};
    DWORD code = GetLastError();
    // A folder that is there is no error, whatever the creation said: a drive root, a
    // read-only medium or a parent without write rights refuse before they see it exists.
    if (is_directory(path)) return {};
    if (code != ERROR_PATH_NOT_FOUND) return fail(LaunchError::os(code));
    const std::wstring parent = parent_of(path);
    if (parent.empty() || parent == path) return fail(LaunchError::os(code));
    if (auto made = create_directories(parent); !made) return made;
    if (CreateDirectoryW(os_path(path).c_str(), nullptr)) return {};
    code = GetLastError();
    if (is_directory(path)) return {};
    return fail(LaunchError::os(code));
}

bool on_remote_volume(const std::wstring& path) {
    const PathForm form = read_path_form(path);
    // A share is another machine's folder.
    if (form.root == PathRoot::Share) return true;
    // A drive's type is known by its letter ("N:\"), not everywhere by its extended-length
    // form. A path resolved to its final form holds no link to another volume, and no share
    // is mounted in a folder.
    if ((form.root == PathRoot::Drive || form.root == PathRoot::DriveRelative) && form.prefix != PathPrefix::Device) {
        return GetDriveTypeW((std::wstring(1, form.drive) + L":\\").c_str()) == DRIVE_REMOTE;
    }
    // Any other form (a volume's GUID path): the root of its volume.
    const std::wstring full = os_path(path);
    std::wstring root(full.size() + 2, L'\0');
    while (!GetVolumePathNameW(full.c_str(), root.data(), static_cast<DWORD>(root.size()))) {
        const DWORD code = GetLastError();
        if (code != ERROR_FILENAME_EXCED_RANGE || root.size() > 0x10000) return false;
        root.resize(root.size() * 2);
    }
    return GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

Result<void> open_for_adding(const std::wstring& folder) {
    const FileHandle handle(CreateFileW(os_path(folder).c_str(), FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) {
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION) return {};
        return fail(LaunchError::os(code));
    }
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(handle.get(), FileBasicInfo, &basic, sizeof basic)) return last_error();
    if (!(basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return fail(LaunchError::os(ERROR_DIRECTORY));
    return {};
}

bool refuses_writes(const LaunchError& error) {
    const auto code = error.os_code();
    return code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT || code == ERROR_NETWORK_ACCESS_DENIED;
}

Result<std::wstring> final_path(const std::wstring& path) {
    FileHandle handle = open_for_metadata(path);
    if (!handle) return last_error();
    return final_path_of(handle.get());
}

Result<std::wstring> final_path_of(void* handle) {
    std::wstring out(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, out.data(), static_cast<DWORD>(out.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return last_error();
        if (length < out.size()) {
            out.resize(length);
            return out;
        }
        out.resize(length + 1);
    }
}

Result<void> move_folder(const std::wstring& from, const std::wstring& to) {
    if (MoveFileExW(os_path(from).c_str(), os_path(to).c_str(), 0)) return {};
    return last_error();
}

namespace {

Result<void> remove_entry(const std::wstring& path, const DirEntry& entry) {
    // A link to a folder goes as the link; what it points at stays.
    if (entry.is_directory && !entry.is_name_surrogate) return remove_tree(path);
    const std::wstring target = os_path(path);
    if (entry.is_directory ? RemoveDirectoryW(target.c_str()) : DeleteFileW(target.c_str())) return {};
    DWORD code = GetLastError();
    // A read-only file: deletable once the attribute is off.
    if (code == ERROR_ACCESS_DENIED && !entry.is_directory && SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL)) {
        if (DeleteFileW(target.c_str())) return {};
        code = GetLastError();
    }
    return fail(LaunchError::os(code));
}

}  // namespace

Result<void> remove_tree(const std::wstring& path) {
    std::optional<LaunchError> first;
    auto entries = list_directory(path);
    if (!entries) first = std::move(entries.error());
    for (const auto& entry : entries ? *entries : std::vector<DirEntry>{}) {
        if (auto removed = remove_entry(join(path, entry.name), entry); !removed && !first) first = std::move(removed.error());
    }
    if (!RemoveDirectoryW(os_path(path).c_str())) {
        const DWORD code = GetLastError();
        if (!first) first = LaunchError::os(code);
    }
    if (first) return fail(std::move(*first));
    return {};
}

}  // namespace vm::platform
