/*
 * Renames a file over another through a handle opened on the source for deletion. rename_info
 * builds the variable-length FILE_RENAME_INFO buffer that both attempts pass to
 * SetFileInformationByHandle. The first attempt uses the extended class with the replace and POSIX
 * flags. Only when the system rejects that class as unimplemented does the second use the plain
 * class with ReplaceIfExists. Any other failure is returned as it is.
 */
#include "platform/rename.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/handles.h"
#include "platform/os_error.h"
#include "platform/paths.h"

namespace vm::platform {
namespace {

// FileRenameInfoEx (Windows 10 1709); MinGW declares it only for newer _WIN32_WINNT values.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// FILE_RENAME_INFO ends in a variable-length name; the buffer is sized for it.
std::vector<std::byte> rename_info(const std::wstring& to, DWORD flags) {
    // FileNameLength counts bytes, not characters: a 10-character target gives 20 bytes, copied in
    // after the struct's fixed part.
    const std::size_t name_bytes = to.size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->Flags = flags;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name_bytes);
    std::memcpy(info->FileName, to.data(), name_bytes);
    return buffer;
}

}  // namespace

Result<void> rename_replace_by_handle(const std::wstring& from, const std::wstring& to) {
    FileHandle file(CreateFileW(os_path(from).c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return last_error();
    const std::wstring target = os_path(to);
    auto posix = rename_info(target, FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS);
    if (SetFileInformationByHandle(file.get(), kFileRenameInfoEx, posix.data(), static_cast<DWORD>(posix.size()))) return {};
    DWORD code = GetLastError();
    // Only these three codes mean the class or its flags are not implemented. Any other failure,
    // such as access denied, is returned without the plain retry.
    if (code != ERROR_INVALID_PARAMETER && code != ERROR_NOT_SUPPORTED && code != ERROR_INVALID_FUNCTION) {
        return fail(LaunchError::os(code));
    }
    // FileRenameInfo reads the same leading member as a BOOLEAN ReplaceIfExists.
    auto plain = rename_info(target, 0);
    reinterpret_cast<FILE_RENAME_INFO*>(plain.data())->ReplaceIfExists = TRUE;
    if (SetFileInformationByHandle(file.get(), FileRenameInfo, plain.data(), static_cast<DWORD>(plain.size()))) return {};
    code = GetLastError();
    return fail(LaunchError::os(code));
}

}  // namespace vm::platform
