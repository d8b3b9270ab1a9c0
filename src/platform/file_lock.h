// An exclusive lock on a file, across processes.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "base/error.h"
#include "platform/handle.h"

namespace vm::platform {

// How long the lock file is asked for again while another process holds it open without
// sharing it: an antivirus or a backup that reads it holds it for moments. A holder that
// keeps it longer does not hold up the start; the caller goes on without the lock.
inline constexpr std::chrono::milliseconds kLockFilePatience{2000};

// An exclusive lock on a file, held until it is dropped. The system releases it when the
// process ends however it ends, so a killed holder never blocks anyone; its handle is never
// inherited by a child. While it is held the file cannot be deleted: a new file of the same
// name would give a second process a lock of its own.
class FileLock {
public:
    // The lock when it is free; nothing when another process holds it.
    static Result<std::optional<FileLock>> try_take(const std::wstring& path,
                                                    std::chrono::milliseconds patience = kLockFilePatience);
    // Waits without a time limit until the lock is free, and takes it.
    static Result<FileLock> take(const std::wstring& path, std::chrono::milliseconds patience = kLockFilePatience);

private:
    explicit FileLock(FileHandle handle) : handle_(std::move(handle)) {}
    FileHandle handle_;  // closing it releases the lock
};

}  // namespace vm::platform
