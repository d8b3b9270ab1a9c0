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
    // The interpreter mirror as the file URL that uv takes, when the folder has one and a
    // URL names it (see `reachable_by_uv`).
    std::optional<std::string> python_mirror_url() const;
    // The one interpreter build that the pack recorded (python\python-downloads.json), as the
    // downloads list uv is to consult instead of its own.
    std::optional<std::wstring> python_downloads() const;
};

// `path` in a form that uv reads back as the same folder (through a file URL, whether it was
// handed one or made one itself): the path as it is, or else its canonical form; nothing when
// neither is (a server outside ASCII, a verbatim name ending in a dot or a space).
std::optional<std::wstring> reachable_by_uv(const std::wstring& path);

// ExeDir\kestrune-offline when it is a folder that can be listed. Anything else of that name
// (a file, a folder that cannot be listed) counts as absent, after one warning naming it.
OfflineFolder find_offline_folder(const std::wstring& exe_dir);

// Runs the uv command of a step's offline attempt once, between the line that announces it
// and, when uv exits non-zero, the line that says the network comes next: whether it
// succeeded. uv that cannot be started, or a Ctrl+C, ends the start as in any other step.
Result<bool> run_offline_attempt(std::string_view action, const Command& command);

// The same, with uv's standard error read on its way to the console: a failure whose output
// gives `reason` a line says so instead of the exit code
// ("<action>失败（离线目录 kestrune-offline），改用网络: <reason>").
Result<bool> run_offline_attempt(std::string_view action, const Command& command, const FailureReason& reason);

}  // namespace vm
