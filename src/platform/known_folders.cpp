#include "platform/known_folders.h"

#include "base/path_form.h"
#include "platform/process_env.h"
#include "platform/system_dlls.h"

namespace vm::platform {
namespace {

// The GUIDs spelled out here, so that nothing links the SDK's GUID library.
constexpr KNOWNFOLDERID kLocalAppData = {0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
constexpr KNOWNFOLDERID kProgramData = {0x62AB5D82, 0xFDC1, 0x4DC3, {0xA9, 0xDD, 0x07, 0x0D, 0x1D, 0x49, 0x5D, 0x97}};

Result<std::wstring> known_folder(KnownFolder which) {
    auto shell = shell32();
    if (!shell) return pass(shell);
    auto com = ole32();
    if (!com) return pass(com);
    const KNOWNFOLDERID& id = which == KnownFolder::local_app_data ? kLocalAppData : kProgramData;
    wchar_t* found = nullptr;
    const HRESULT result = (**shell).SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &found);
    // The path is the caller's to free, also after a failure.
    std::wstring path = SUCCEEDED(result) && found != nullptr ? std::wstring(found) : std::wstring();
    (**com).CoTaskMemFree(found);
    if (FAILED(result)) return fail(LaunchError::os(HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result) : ERROR_PATH_NOT_FOUND));
    // A relative answer would name a folder below whatever folder the start happens to run in.
    if (!is_full_path(path)) return fail(LaunchError::os(ERROR_PATH_NOT_FOUND));
    return path;
}

}  // namespace

Result<std::wstring> folder_from_environment(const wchar_t* variable, KnownFolder fallback) {
    if (auto value = environment_variable(variable); value && is_full_path(*value)) return std::move(*value);
    return known_folder(fallback);
}

std::optional<std::wstring> program_data_folder() {
    auto folder = folder_from_environment(L"ProgramData", KnownFolder::program_data);
    if (!folder) return std::nullopt;
    return std::move(*folder);
}

}  // namespace vm::platform
