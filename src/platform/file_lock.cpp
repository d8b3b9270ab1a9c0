#include "platform/file_lock.h"

#include "platform/handles.h"
#include "platform/os_error.h"
#include "platform/paths.h"

namespace vm::platform {
namespace {

Result<FileHandle> open_lock_file(const std::wstring& path, std::chrono::milliseconds patience) {
    constexpr DWORD kPause = 50;  // ms between tries
    const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(patience.count());
    for (;;) {
        // Shared for reading and writing, since the lock is the byte range, not the open
        // file; not for deleting, so that nobody can delete it from under its holder.
        FileHandle file(CreateFileW(os_path(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) return file;
        const DWORD code = GetLastError();
        if (code != ERROR_SHARING_VIOLATION || GetTickCount64() >= until) return fail(LaunchError::os(code));
        Sleep(kPause);
    }
}

bool lock(HANDLE file, DWORD flags) {
    OVERLAPPED at{};
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | flags, 0, 1, 0, &at) != 0;
}

}  // namespace

Result<std::optional<FileLock>> FileLock::try_take(const std::wstring& path, std::chrono::milliseconds patience) {
    auto file = open_lock_file(path, patience);
    if (!file) return pass(file);
    if (lock(file->get(), LOCKFILE_FAIL_IMMEDIATELY)) return std::optional<FileLock>(FileLock(std::move(*file)));
    const DWORD code = GetLastError();
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return std::optional<FileLock>();
    return fail(LaunchError::os(code));
}

Result<FileLock> FileLock::take(const std::wstring& path, std::chrono::milliseconds patience) {
    auto file = open_lock_file(path, patience);
    if (!file) return pass(file);
    if (!lock(file->get(), 0)) return last_error();
    return FileLock(std::move(*file));
}

}  // namespace vm::platform
