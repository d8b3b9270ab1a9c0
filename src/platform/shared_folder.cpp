#include "platform/shared_folder.h"

#include "platform/handles.h"
#include "platform/os_error.h"
#include "platform/paths.h"

#include <sddl.h>

#include <vector>

namespace vm::platform {

std::wstring shared_folder_access(std::wstring_view owner_sid) {
    // Protected (nothing inherited from the drive root, whose rights let any signed-in user
    // change what is inside): full control for the creator, SYSTEM and the Administrators;
    // read and execute for every user, because files hard-linked from here into an
    // environment carry this list with them. Passed on to everything created inside.
    std::wstring sddl = L"D:P(A;OICI;FA;;;";
    sddl += owner_sid;
    sddl += L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";
    return sddl;
}

Result<void> create_shared_directory(const std::wstring& path) {
    auto dll = advapi32();
    if (!dll) return pass(dll);
    const Advapi32Functions& api = **dll;
    HANDLE raw_token = nullptr;
    if (!api.OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token)) return last_error();
    KernelHandle token(raw_token);
    DWORD size = 0;
    api.GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    if (size == 0 || !api.GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return last_error();
    wchar_t* sid = nullptr;
    if (!api.ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) return last_error();
    const LocalMemory sid_memory(sid);
    const std::wstring sddl = shared_folder_access(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!api.ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        return last_error();
    }
    const LocalMemory descriptor_memory(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    if (CreateDirectoryW(os_path(path).c_str(), &attributes)) return {};
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS && is_directory(path)) return {};
    return fail(LaunchError::os(code));
}

}  // namespace vm::platform
