// Move-only owners of OS handles, one per kind, each knowing its own invalid value.
// Platform-internal: includes the Windows headers.
#pragma once

#include "platform/win.h"

#include <bcrypt.h>
#include <winhttp.h>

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

// CreateFileW and friends fail with INVALID_HANDLE_VALUE.
struct FileTraits {
    using Raw = HANDLE;
    static Raw invalid() { return INVALID_HANDLE_VALUE; }
    static void close(Raw h) { CloseHandle(h); }
};
// Process, thread and event handles fail with NULL.
struct KernelTraits {
    using Raw = HANDLE;
    static Raw invalid() { return nullptr; }
    static void close(Raw h) { CloseHandle(h); }
};
struct FindTraits {
    using Raw = HANDLE;
    static Raw invalid() { return INVALID_HANDLE_VALUE; }
    static void close(Raw h) { FindClose(h); }
};
struct SocketTraits {
    using Raw = SOCKET;
    static Raw invalid() { return INVALID_SOCKET; }
    static void close(Raw s) { closesocket(s); }
};
struct RegKeyTraits {
    using Raw = HKEY;
    static Raw invalid() { return nullptr; }
    static void close(Raw k) { RegCloseKey(k); }
};

// WinHTTP session, connection and request handles fail with NULL.
struct InternetTraits {
    using Raw = HINTERNET;
    static Raw invalid() { return nullptr; }
    static void close(Raw h) { WinHttpCloseHandle(h); }
};
struct HashAlgorithmTraits {
    using Raw = BCRYPT_ALG_HANDLE;
    static Raw invalid() { return nullptr; }
    static void close(Raw h) { BCryptCloseAlgorithmProvider(h, 0); }
};
struct HashTraits {
    using Raw = BCRYPT_HASH_HANDLE;
    static Raw invalid() { return nullptr; }
    static void close(Raw h) { BCryptDestroyHash(h); }
};

using FileHandle = Owned<FileTraits>;
using KernelHandle = Owned<KernelTraits>;
using FindHandle = Owned<FindTraits>;
using Socket = Owned<SocketTraits>;
using RegKey = Owned<RegKeyTraits>;
using InternetHandle = Owned<InternetTraits>;
using HashAlgorithm = Owned<HashAlgorithmTraits>;
using HashHandle = Owned<HashTraits>;

}  // namespace vm::platform
