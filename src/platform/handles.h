// The handle owners of every other kind. Platform-internal: includes the Windows headers.
#pragma once

#include "platform/handle.h"
#include "platform/system_dlls.h"
#include "platform/win.h"

namespace vm::platform {

// Process, thread, token and event handles fail with NULL.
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
// The owners of the lazily loaded DLLs' handles close through the loaded functions: a handle
// exists only once its DLL does.
struct SocketTraits {
    using Raw = SOCKET;
    static Raw invalid() { return INVALID_SOCKET; }
    static void close(Raw s) { loaded<WinsockFunctions>().closesocket(s); }
};
// Memory that the system allocated for the caller with LocalAlloc (FormatMessageW, the
// SID and security-descriptor conversions).
struct LocalMemoryTraits {
    using Raw = HLOCAL;
    static Raw invalid() { return nullptr; }
    static void close(Raw m) { LocalFree(m); }
};

// WinHTTP session, connection and request handles fail with NULL.
struct InternetTraits {
    using Raw = HINTERNET;
    static Raw invalid() { return nullptr; }
    static void close(Raw h) { loaded<WinHttpFunctions>().WinHttpCloseHandle(h); }
};
struct HashAlgorithmTraits {
    using Raw = BCRYPT_ALG_HANDLE;
    static Raw invalid() { return nullptr; }
    static void close(Raw h) { loaded<BCryptFunctions>().BCryptCloseAlgorithmProvider(h, 0); }
};
struct HashTraits {
    using Raw = BCRYPT_HASH_HANDLE;
    static Raw invalid() { return nullptr; }
    static void close(Raw h) { loaded<BCryptFunctions>().BCryptDestroyHash(h); }
};

using KernelHandle = Owned<KernelTraits>;
using FindHandle = Owned<FindTraits>;
using Socket = Owned<SocketTraits>;
using LocalMemory = Owned<LocalMemoryTraits>;
using InternetHandle = Owned<InternetTraits>;
using HashAlgorithm = Owned<HashAlgorithmTraits>;
using HashHandle = Owned<HashTraits>;

}  // namespace vm::platform
