#include "platform/program_data.h"

#include "base/path_form.h"
#include "platform/process_env.h"
#include "platform/system_dlls.h"

namespace vm::platform {
namespace {

// FOLDERID_ProgramData, spelled out here so that nothing links the SDK's GUID library.
constexpr GUID kProgramDataFolder = {0x62AB5D82, 0xFDC1, 0x4DC3, {0xA9, 0xDD, 0x07, 0x0D, 0x1D, 0x49, 0x5D, 0x97}};

// A relative value would name a folder below whatever folder the start happens to run in.
bool full_path(const std::wstring& path) {
    const PathForm form = read_path_form(path);
    return form.prefix != PathPrefix::Device && (form.root == PathRoot::Drive || form.root == PathRoot::Share);
}

std::optional<std::wstring> known_folder() {
    auto shell = shell32();
    auto com = ole32();
    if (!shell || !com) return std::nullopt;
    PWSTR path = nullptr;
    const HRESULT result = (**shell).SHGetKnownFolderPath(kProgramDataFolder, 0, nullptr, &path);
    std::optional<std::wstring> folder;
    if (SUCCEEDED(result) && path != nullptr) folder = std::wstring(path);
    // Freed also after a failure, as the function's contract asks.
    (**com).CoTaskMemFree(path);
    if (folder && !full_path(*folder)) return std::nullopt;
    return folder;
}

}  // namespace

std::optional<std::wstring> program_data_folder() {
    if (auto named = environment_variable(L"ProgramData"); named && full_path(*named)) return named;
    return known_folder();
}

}  // namespace vm::platform
