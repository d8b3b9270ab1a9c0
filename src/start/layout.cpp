#include "start/layout.h"

#include "base/product.h"
#include "base/text.h"
#include "platform/paths.h"
#include "platform/process_env.h"

namespace vm {
namespace {

const std::wstring kFolder = to_utf16(kFolderName);

}  // namespace

std::wstring find_app_dir(const std::wstring& exe_dir) {
    const std::wstring candidates[] = {
        join(join(exe_dir, L"apps"), kFolder),
        join(join(join(join(exe_dir, L".."), L".."), L"apps"), kFolder),
    };
    for (const auto& candidate : candidates) {
        auto canonical = platform::final_path(candidate);
        const std::wstring path = canonical ? *canonical : candidate;
        if (platform::exists(join(path, L"pyproject.toml"))) return path;
    }
    return candidates[0];
}

std::wstring uv_dir(const std::wstring& data_dir) { return join(data_dir, L"uv"); }
std::wstring python_install_dir(const std::wstring& data_dir) { return join(data_dir, L"python"); }
std::wstring venv_dir(const std::wstring& data_dir) { return join(data_dir, L"venv"); }

std::wstring logs_dir(const std::wstring& data_dir) { return join(data_dir, L"logs"); }

Result<void> locate_folders(LauncherContext& context) {
    auto exe = platform::module_path();
    if (!exe) return pass(exe);
    context.exe_dir = parent_of(*exe);
    context.app_dir = find_app_dir(context.exe_dir);
    context.data_dir = join(join(context.exe_dir, to_utf16(kFamilyFolderName)), kFolder);
    if (auto made = platform::create_directories(context.data_dir); !made) {
        return pass(made, fill("无法创建数据目录 {}", {shown(context.data_dir)}));
    }
    context.venv_dir = venv_dir(context.data_dir);
    context.venv_python = join(join(context.venv_dir, L"Scripts"), L"python.exe");
    return {};
}

}  // namespace vm
