// The offline folder beside the exe, and what each step takes from it before the network.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "start/command.h"

namespace vm {

struct OfflineFolder {
    std::wstring dir;  // ExeDir\kestrune-offline; empty when there is none

    bool present() const { return !dir.empty(); }
    // Each part only when the folder holds it.
    std::optional<std::wstring> uv_archive() const;
    std::optional<std::wstring> python_mirror() const;
    std::optional<std::wstring> wheels() const;
    // The interpreter mirror as the file URL that uv takes, when the folder has one.
    std::optional<std::string> python_mirror_url() const;
};

// ExeDir\kestrune-offline when it is a folder that can be listed. Anything else of that name
// (a file, a folder that cannot be listed) counts as absent, after one warning naming it.
OfflineFolder find_offline_folder(const std::wstring& exe_dir);

// Runs the uv command of a step's offline attempt once, between the line that announces it
// and, when uv exits non-zero, the line that says the network comes next: whether it
// succeeded. uv that cannot be started, or a Ctrl+C, ends the start as in any other step.
Result<bool> run_offline_attempt(std::string_view action, const Command& command);

}  // namespace vm
