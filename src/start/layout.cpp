#include "start/layout.h"

#include "base/product.h"
#include "base/text.h"
#include "platform/os_error.h"
#include "platform/known_folders.h"
#include "platform/paths.h"
#include "platform/process_env.h"
#include "start/layout_rules.h"
#include "start/output.h"

namespace vm {

std::wstring find_app_dir(const std::wstring& exe_dir) {
    const std::wstring folder = to_utf16(folder_name());
    const std::wstring candidates[] = {
        join(join(exe_dir, L"apps"), folder),
        join(join(join(join(exe_dir, L".."), L".."), L"apps"), folder),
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

namespace {

// A data folder at `path` that this user can add to: one that is there and takes new files,
// or one made now (true). Otherwise why not, under the context that says which.
Result<bool> take_data_dir(const std::wstring& path) {
    auto open = platform::open_for_adding(path);
    if (open) return false;
    if (platform::refuses_writes(open.error())) return pass(open, fill("数据目录 {} 不可写入", {shown(path)}));
    if (auto made = platform::create_directories(path); !made) return pass(made, fill("无法创建数据目录 {}", {shown(path)}));
    return true;
}

// The user's local application data: LOCALAPPDATA, and the system's known folder only where
// the variable names no folder, so that a start loads no shell DLL for it.
Result<std::wstring> local_app_data() {
    auto folder = platform::folder_from_environment(L"LOCALAPPDATA", platform::KnownFolder::local_app_data);
    if (!folder) return pass(folder, "找不到本地应用数据目录（LOCALAPPDATA）");
    return folder;
}

// This install's data folder under the user's local application data; its name follows from
// the executable's folder as the system resolves it, so that every way of reaching the same
// install finds the same folder.
Result<std::wstring> per_user_data_dir(const std::wstring& exe_dir) {
    auto local = local_app_data();
    if (!local) return pass(local);
    auto canonical = platform::final_path(exe_dir.empty() ? std::wstring(L".") : exe_dir);
    return data_dir_per_user(*local, canonical ? *canonical : exe_dir);
}

// DataDir beside the executable whenever it can be used there; where the install's folder
// refuses writes (Program Files to a user, a read-only share, write-protected media, a data
// folder that an administrator's start made), this install's folder under the user's local
// application data. Other failures end the start as they always did.
Result<void> place_data_dir(LauncherContext& context) {
    const std::wstring beside = data_dir_beside(context.exe_dir);
    auto taken = take_data_dir(beside);
    if (taken || !platform::refuses_writes(taken.error())) {
        if (!taken) return pass(taken);
        context.data_dir = beside;
        context.data_place = DataPlace::beside_exe;
        return {};
    }
    auto per_user = per_user_data_dir(context.exe_dir);
    Result<bool> made = per_user ? take_data_dir(*per_user) : Result<bool>(pass(per_user));
    if (!made) {
        context.data_place = DataPlace::unusable;
        return pass(made, platform::describe(taken.error()) + "；也无法改用本用户的数据目录");
    }
    if (*made) print_line(fill("exe 所在的文件夹不可写入，数据目录改用 {}", {shown(*per_user)}));
    context.data_dir = std::move(*per_user);
    context.data_place = DataPlace::per_user;
    context.per_user_reason = PerUserReason::not_writable;
    return {};
}

}  // namespace

ReportedDataDir reported_data_dir(const LauncherContext& context) {
    switch (context.data_place) {
        case DataPlace::per_user: return {ReportedDataDir::Place::elsewhere, shown(context.data_dir)};
        case DataPlace::unusable: return {ReportedDataDir::Place::none, {}};
        case DataPlace::beside_exe: break;
    }
    return {};
}

std::wstring logs_dir(const std::wstring& data_dir) { return join(data_dir, L"logs"); }

Result<void> locate_folders(LauncherContext& context) {
    auto exe = platform::module_path();
    if (!exe) return pass(exe);
    context.exe_dir = parent_of(*exe);
    context.app_dir = find_app_dir(context.exe_dir);
    if (auto placed = place_data_dir(context); !placed) return pass(placed);
    context.venv_dir = venv_dir(context.data_dir);
    context.venv_python = join(join(context.venv_dir, L"Scripts"), L"python.exe");
    return {};
}

}  // namespace vm
