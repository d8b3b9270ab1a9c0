// The system DLLs that only some starts need: WinHTTP (the uv download), CNG (its digest),
// Winsock (the network probe), ADVAPI32 (the access list of a new shared cache folder),
// shell32 and ole32 (a known folder that the environment does not name) and USER32 (a
// message box for a user without a console, whether a console window is on the screen: only
// when a failure must be told). Mapping them costs every process start, and a warm start
// needs none of them, so the executable does not import them: each is loaded from the system
// folder, never from beside the executable, the first time one of its functions is needed,
// and stays for the process.
// And the few functions of ntdll that read an account and a security descriptor: ntdll is
// mapped in every process, so they are found there and cost no load; a warm start uses them.
// Platform-internal: includes the Windows headers.
#pragma once

#include "base/error.h"
#include "platform/win.h"

#include <bcrypt.h>
#include <objbase.h>
#include <sddl.h>
#include <shlobj.h>
#include <winhttp.h>

namespace vm::platform {

// The functions used, under their own names and with their exact types.
struct WinHttpFunctions {
    decltype(&::WinHttpOpen) WinHttpOpen = nullptr;
    decltype(&::WinHttpSetTimeouts) WinHttpSetTimeouts = nullptr;
    decltype(&::WinHttpSetOption) WinHttpSetOption = nullptr;
    decltype(&::WinHttpGetIEProxyConfigForCurrentUser) WinHttpGetIEProxyConfigForCurrentUser = nullptr;
    decltype(&::WinHttpCrackUrl) WinHttpCrackUrl = nullptr;
    decltype(&::WinHttpConnect) WinHttpConnect = nullptr;
    decltype(&::WinHttpOpenRequest) WinHttpOpenRequest = nullptr;
    decltype(&::WinHttpSendRequest) WinHttpSendRequest = nullptr;
    decltype(&::WinHttpReceiveResponse) WinHttpReceiveResponse = nullptr;
    decltype(&::WinHttpQueryHeaders) WinHttpQueryHeaders = nullptr;
    decltype(&::WinHttpQueryAuthSchemes) WinHttpQueryAuthSchemes = nullptr;
    decltype(&::WinHttpSetCredentials) WinHttpSetCredentials = nullptr;
    decltype(&::WinHttpReadData) WinHttpReadData = nullptr;
    decltype(&::WinHttpCloseHandle) WinHttpCloseHandle = nullptr;
};

struct BCryptFunctions {
    decltype(&::BCryptOpenAlgorithmProvider) BCryptOpenAlgorithmProvider = nullptr;
    decltype(&::BCryptCreateHash) BCryptCreateHash = nullptr;
    decltype(&::BCryptHashData) BCryptHashData = nullptr;
    decltype(&::BCryptFinishHash) BCryptFinishHash = nullptr;
    decltype(&::BCryptDestroyHash) BCryptDestroyHash = nullptr;
    decltype(&::BCryptCloseAlgorithmProvider) BCryptCloseAlgorithmProvider = nullptr;
};

struct WinsockFunctions {
    decltype(&::WSAStartup) WSAStartup = nullptr;
    decltype(&::WSAGetLastError) WSAGetLastError = nullptr;
    decltype(&::getaddrinfo) getaddrinfo = nullptr;
    decltype(&::freeaddrinfo) freeaddrinfo = nullptr;
    decltype(&::socket) socket = nullptr;
    decltype(&::ioctlsocket) ioctlsocket = nullptr;
    decltype(&::connect) connect = nullptr;
    decltype(&::select) select = nullptr;
    decltype(&::getsockopt) getsockopt = nullptr;
    decltype(&::closesocket) closesocket = nullptr;
};

struct Advapi32Functions {
    decltype(&::ConvertStringSecurityDescriptorToSecurityDescriptorW) ConvertStringSecurityDescriptorToSecurityDescriptorW = nullptr;
};

// The known folders, asked only where the environment lacks the variable that names one:
// shell32 maps many more DLLs, and CoTaskMemFree frees what it hands out.
struct Shell32Functions {
    decltype(&::SHGetKnownFolderPath) SHGetKnownFolderPath = nullptr;
};
struct Ole32Functions {
    decltype(&::CoTaskMemFree) CoTaskMemFree = nullptr;
};
struct User32Functions {
    decltype(&::MessageBoxW) MessageBoxW = nullptr;
    decltype(&::IsWindowVisible) IsWindowVisible = nullptr;
};

// Declared here with their documented types: the SDK declares them only for drivers.
using NtStatus = LONG;
struct NtdllFunctions {
    NtStatus(NTAPI* NtOpenProcessToken)(HANDLE process, ACCESS_MASK access, HANDLE* token) = nullptr;
    NtStatus(NTAPI* NtQueryInformationToken)(HANDLE token, TOKEN_INFORMATION_CLASS what, void* information, ULONG length,
                                             ULONG* returned) = nullptr;
    NtStatus(NTAPI* NtQuerySecurityObject)(HANDLE object, SECURITY_INFORMATION what, PSECURITY_DESCRIPTOR descriptor, ULONG length,
                                           ULONG* needed) = nullptr;
    ULONG(NTAPI* RtlNtStatusToDosError)(NtStatus status) = nullptr;
};

// The DLL's functions, loaded on the first call; every later call gives the same table, or
// the same error: "加载 <dll> 失败" over the OS error (126 when the DLL cannot be found, 127
// under the function's name when it lacks one, also where the loader left the last error at 0).
Result<const WinHttpFunctions*> winhttp();
Result<const BCryptFunctions*> bcrypt();
Result<const WinsockFunctions*> winsock();
Result<const Advapi32Functions*> advapi32();
Result<const User32Functions*> user32();
Result<const NtdllFunctions*> ntdll();
Result<const Shell32Functions*> shell32();
Result<const Ole32Functions*> ole32();

// The functions of a DLL that is known to be loaded, because a handle made by one of them
// exists: the owners in handles.h close through these (WinHTTP, CNG, Winsock).
template <class Functions>
const Functions& loaded();

}  // namespace vm::platform
