// Move-only owners of OS handles, one per kind, each knowing its own invalid value and how
// to close it. This part needs no Windows header, so that owners can be members of classes
// that the steps above the platform layer see (a File); the traits of the other kinds live
// in handles.h.
#pragma once

#include <utility>

namespace vm::platform {

template <class Traits>
class Owned {
public:
    using Raw = typename Traits::Raw;
    Owned() = default;
    explicit Owned(Raw raw) : raw_(raw) {}
    Owned(Owned&& other) noexcept : raw_(std::exchange(other.raw_, Traits::invalid())) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset();
            raw_ = std::exchange(other.raw_, Traits::invalid());
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    explicit operator bool() const { return raw_ != Traits::invalid(); }
    Raw get() const { return raw_; }
    Raw release() { return std::exchange(raw_, Traits::invalid()); }
    void reset(Raw raw = Traits::invalid()) {
        if (raw_ != Traits::invalid()) Traits::close(raw_);
        raw_ = raw;
    }

private:
    Raw raw_ = Traits::invalid();
};

// CreateFileW and friends fail with INVALID_HANDLE_VALUE. A HANDLE is a void*.
struct FileTraits {
    using Raw = void*;
    static Raw invalid();
    static void close(Raw handle);
};
using FileHandle = Owned<FileTraits>;

}  // namespace vm::platform
