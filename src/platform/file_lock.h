// An exclusive lock on a file, across processes.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "base/error.h"
#include "platform/handle.h"

namespace vm::platform {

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

}  // namespace vm::platform
