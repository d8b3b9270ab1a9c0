#include "platform/system_dlls.h"

#include <cstdint>
#include <utility>

#include "base/text.h"
#include "platform/system_dlls_rules.h"

namespace vm::platform {
namespace {

constexpr const wchar_t* kWinHttpDll = L"winhttp.dll";
constexpr const wchar_t* kBCryptDll = L"bcrypt.dll";
constexpr const wchar_t* kWinsockDll = L"ws2_32.dll";
constexpr const wchar_t* kAdvapi32Dll = L"advapi32.dll";
constexpr const wchar_t* kUser32Dll = L"user32.dll";
constexpr const wchar_t* kNtdll = L"ntdll.dll";
constexpr const wchar_t* kShell32Dll = L"shell32.dll";
constexpr const wchar_t* kOle32Dll = L"ole32.dll";

// How a DLL is had: loaded from the system folder, or found among those every process maps.
enum class Source { system_folder, mapped };

// What loading one DLL left: its functions, or the OS error and the function that was
// missing. Plain data, so that a table kept for the process needs no clean-up at exit.
template <class Functions>
struct Loaded {
    Functions functions;
    bool ok = false;
    std::uint32_t error = 0;
    const char* missing = nullptr;
};

// Loads a DLL and fills a table from it; the first failure is kept. Only the conversion of
// each address depends on the function's type, so that each function costs a call.
class Resolver {
public:
    Resolver(const wchar_t* dll, Source source);

    template <class Function>
    void operator()(Function& slot, const char* name) {
        // Through the generic function type, which is how a FARPROC is meant to be converted.
        slot = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(find(name)));
    }

    template <class Functions>
    void finish(Loaded<Functions>& loaded) const {
        loaded.ok = error_ == 0 && module_ != nullptr;
        loaded.error = error_;
        loaded.missing = missing_;
    }

private:
    FARPROC find(const char* name);
    HMODULE module_ = nullptr;
    std::uint32_t error_ = 0;
    const char* missing_ = nullptr;
};

Resolver::Resolver(const wchar_t* dll, Source source) {
    // Only the system folder: a DLL of the same name beside the executable (in a downloads
    // folder, say) is never picked up.
    module_ = source == Source::mapped ? GetModuleHandleW(dll) : LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module_ == nullptr) {
        const DWORD code = GetLastError();
        error_ = lookup_error(code, kModuleNotFound);
    }
}

FARPROC Resolver::find(const char* name) {
    if (module_ == nullptr || error_ != 0) return nullptr;
    const FARPROC found = GetProcAddress(module_, name);
    if (found == nullptr) {
        // Without an error the table would count as whole and hold a null function.
        const DWORD code = GetLastError();
        error_ = lookup_error(code, kProcedureNotFound);
        missing_ = name;
    }
    return found;
}

template <class Functions, class Resolve>
Loaded<Functions> load(const wchar_t* dll, Resolve resolve, Source source = Source::system_folder) {
    Loaded<Functions> loaded;
    Resolver resolver(dll, source);
    resolve(resolver, loaded.functions);
    resolver.finish(loaded);
    return loaded;
}

LaunchError load_error(const wchar_t* dll, std::uint32_t code, const char* missing) {
    LaunchError error = LaunchError::os(code);
    if (missing != nullptr) error = std::move(error).context(missing);
    return std::move(error).context(fill("加载 {} 失败", {to_utf8(dll)}));
}

// The loaded table, or the error that every caller gets.
template <class Functions>
Result<const Functions*> from(const Loaded<Functions>& loaded, const wchar_t* dll) {
    if (!loaded.ok) return fail(load_error(dll, loaded.error, loaded.missing));
    return &loaded.functions;
}

const Loaded<WinHttpFunctions>& winhttp_table() {
    static const Loaded<WinHttpFunctions> table = load<WinHttpFunctions>(kWinHttpDll, [](Resolver& r, WinHttpFunctions& f) {
        r(f.WinHttpOpen, "WinHttpOpen");
        r(f.WinHttpSetTimeouts, "WinHttpSetTimeouts");
        r(f.WinHttpSetOption, "WinHttpSetOption");
        r(f.WinHttpGetIEProxyConfigForCurrentUser, "WinHttpGetIEProxyConfigForCurrentUser");
        r(f.WinHttpCrackUrl, "WinHttpCrackUrl");
        r(f.WinHttpConnect, "WinHttpConnect");
        r(f.WinHttpOpenRequest, "WinHttpOpenRequest");
        r(f.WinHttpSendRequest, "WinHttpSendRequest");
        r(f.WinHttpReceiveResponse, "WinHttpReceiveResponse");
        r(f.WinHttpQueryHeaders, "WinHttpQueryHeaders");
        r(f.WinHttpQueryAuthSchemes, "WinHttpQueryAuthSchemes");
        r(f.WinHttpSetCredentials, "WinHttpSetCredentials");
        r(f.WinHttpReadData, "WinHttpReadData");
        r(f.WinHttpCloseHandle, "WinHttpCloseHandle");
    });
    return table;
}

const Loaded<BCryptFunctions>& bcrypt_table() {
    static const Loaded<BCryptFunctions> table = load<BCryptFunctions>(kBCryptDll, [](Resolver& r, BCryptFunctions& f) {
        r(f.BCryptOpenAlgorithmProvider, "BCryptOpenAlgorithmProvider");
        r(f.BCryptCreateHash, "BCryptCreateHash");
        r(f.BCryptHashData, "BCryptHashData");
        r(f.BCryptFinishHash, "BCryptFinishHash");
        r(f.BCryptDestroyHash, "BCryptDestroyHash");
        r(f.BCryptCloseAlgorithmProvider, "BCryptCloseAlgorithmProvider");
    });
    return table;
}

const Loaded<WinsockFunctions>& winsock_table() {
    static const Loaded<WinsockFunctions> table = load<WinsockFunctions>(kWinsockDll, [](Resolver& r, WinsockFunctions& f) {
        r(f.WSAStartup, "WSAStartup");
        r(f.WSAGetLastError, "WSAGetLastError");
        r(f.getaddrinfo, "getaddrinfo");
        r(f.freeaddrinfo, "freeaddrinfo");
        r(f.socket, "socket");
        r(f.ioctlsocket, "ioctlsocket");
        r(f.connect, "connect");
        r(f.select, "select");
        r(f.getsockopt, "getsockopt");
        r(f.closesocket, "closesocket");
    });
    return table;
}

const Loaded<Advapi32Functions>& advapi32_table() {
    static const Loaded<Advapi32Functions> table = load<Advapi32Functions>(kAdvapi32Dll, [](Resolver& r, Advapi32Functions& f) {
        r(f.ConvertStringSecurityDescriptorToSecurityDescriptorW, "ConvertStringSecurityDescriptorToSecurityDescriptorW");
    });
    return table;
}

const Loaded<User32Functions>& user32_table() {
    static const Loaded<User32Functions> table = load<User32Functions>(kUser32Dll, [](Resolver& r, User32Functions& f) {
        r(f.MessageBoxW, "MessageBoxW");
        r(f.IsWindowVisible, "IsWindowVisible");
    });
    return table;
}

const Loaded<NtdllFunctions>& ntdll_table() {
    static const Loaded<NtdllFunctions> table = load<NtdllFunctions>(
        kNtdll,
        [](Resolver& r, NtdllFunctions& f) {
            r(f.NtOpenProcessToken, "NtOpenProcessToken");
            r(f.NtQueryInformationToken, "NtQueryInformationToken");
            r(f.NtQuerySecurityObject, "NtQuerySecurityObject");
            r(f.RtlNtStatusToDosError, "RtlNtStatusToDosError");
        },
        Source::mapped);
    return table;
}

const Loaded<Shell32Functions>& shell32_table() {
    static const Loaded<Shell32Functions> table = load<Shell32Functions>(kShell32Dll, [](Resolver& r, Shell32Functions& f) {
        r(f.SHGetKnownFolderPath, "SHGetKnownFolderPath");
    });
    return table;
}

const Loaded<Ole32Functions>& ole32_table() {
    static const Loaded<Ole32Functions> table =
        load<Ole32Functions>(kOle32Dll, [](Resolver& r, Ole32Functions& f) { r(f.CoTaskMemFree, "CoTaskMemFree"); });
    return table;
}

}  // namespace

Result<const WinHttpFunctions*> winhttp() { return from(winhttp_table(), kWinHttpDll); }
Result<const BCryptFunctions*> bcrypt() { return from(bcrypt_table(), kBCryptDll); }
Result<const WinsockFunctions*> winsock() { return from(winsock_table(), kWinsockDll); }
Result<const Advapi32Functions*> advapi32() { return from(advapi32_table(), kAdvapi32Dll); }
Result<const User32Functions*> user32() { return from(user32_table(), kUser32Dll); }
Result<const NtdllFunctions*> ntdll() { return from(ntdll_table(), kNtdll); }
Result<const Shell32Functions*> shell32() { return from(shell32_table(), kShell32Dll); }
Result<const Ole32Functions*> ole32() { return from(ole32_table(), kOle32Dll); }

// A handle of the DLL exists, so its table was loaded by the call that made the handle; the
// table's own static keeps it, and asking again only reads it.
template <>
const WinHttpFunctions& loaded<WinHttpFunctions>() {
    return winhttp_table().functions;
}
template <>
const BCryptFunctions& loaded<BCryptFunctions>() {
    return bcrypt_table().functions;
}
template <>
const WinsockFunctions& loaded<WinsockFunctions>() {
    return winsock_table().functions;
}

}  // namespace vm::platform
