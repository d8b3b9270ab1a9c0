// One start prepares, the others wait. Everything a start prepares in the data folder (the
// edition cache, uv, the interpreter, the environment, the installed app) is made under one
// exclusive lock of that folder, taken only when a step finds something to do. A step that
// took it looks again: another start may have finished the work while this one waited. A
// warm start never takes it, and the app is never launched while it is held.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "platform/file_lock.h"

namespace vm {

class PreparationLock {
public:
    explicit PreparationLock(std::wstring data_dir) : data_dir_(std::move(data_dir)) {}

    // Holds the lock from now until release(): at once when it is free, else after one line
    // saying that another start is preparing, for as long as that start takes. Once held,
    // what earlier starts left half-made (temporary files of processes that are gone, an
    // environment they set aside) is removed. Holding it again is nothing. Where the lock file cannot be had at all (also
    // when another program keeps it open without sharing for longer than about two seconds),
    // the start prepares without it, as a start alone would.
    void hold();

    void release() { lock_.reset(); }

private:
    std::wstring data_dir_;
    std::optional<platform::FileLock> lock_;
    bool unavailable_ = false;  // the lock file could not be had: prepare without it
};

}  // namespace vm
