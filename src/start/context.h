// The record of one start, filled step by step; each field has one writer. The network
// edition is not in it: it is chosen only when a step first needs the network, and the steps
// that may need it are handed the choice itself.
#pragma once

#include <string>

namespace vm {

// Where DataDir is: beside the executable; under the user's local application data, the
// install's folder refusing writes; or nowhere, neither place being usable.
enum class DataPlace { beside_exe, per_user, unusable };

// Why DataDir is not beside the executable: that folder refuses this user's writes, or other
// accounts may change what lies there.
enum class PerUserReason { none, not_writable, open_to_others };

struct LauncherContext {
    std::wstring exe_dir;   // folder layout
    std::wstring app_dir;   // folder layout
    std::wstring data_dir;  // folder layout; exists once that step is done
    DataPlace data_place = DataPlace::beside_exe;  // folder layout
    PerUserReason per_user_reason = PerUserReason::none;  // folder layout
    std::wstring uv_exe;       // uv acquisition
    std::wstring cache_dir;    // cache folder choice
    std::wstring venv_dir;     // folder layout
    std::wstring venv_python;  // folder layout
};

}  // namespace vm
