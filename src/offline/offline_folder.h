// The offline folders, and what each step takes from them before the network: the one beside
// the exe, and one elsewhere that the configuration names (a share that serves a fleet).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "offline/offline_folder_rules.h"
#include "start/command.h"

namespace vm {

// A part of an offline folder, and how messages name the folder that holds it.
struct OfflinePart {
    std::wstring path;
    std::string folder;
};

// The interpreter mirror as the file URL that uv takes.
struct OfflineMirror {
    std::string url;
    std::string folder;
};

struct OfflineFolder {
    std::wstring dir;        // ExeDir\kestrune-offline; empty when there is none
    std::wstring elsewhere;  // the folder the configuration names; empty when none

    bool present() const { return !dir.empty(); }
    // Each part from the first folder that holds it: the one beside the exe, then the one
    // elsewhere. That one is looked at only when a step first asks for a part, so that a
    // start with nothing to prepare never touches the share; one that cannot be listed then
    // is ignored after one warning naming it.
    std::optional<OfflinePart> uv_archive() const;
    std::optional<OfflinePart> python_mirror() const;
    std::optional<OfflinePart> wheels() const;
    // The interpreter mirror as the file URL that uv takes, when a URL names it (see
    // `reachable_by_uv`).
    std::optional<OfflineMirror> python_mirror_url() const;
    // The one interpreter build that the pack recorded (python\python-downloads.json beside
    // the mirror), as the downloads list uv is to consult instead of its own.
    std::optional<std::wstring> python_downloads() const;

    mutable std::optional<bool> elsewhere_usable;  // known once looked at
};

// `path` in a form that uv reads back as the same folder (through a file URL, whether it was
// handed one or made one itself): the path as it is, or else its canonical form; nothing when
// neither is (a server outside ASCII, a verbatim name ending in a dot or a space).
std::optional<std::wstring> reachable_by_uv(const std::wstring& path);

// ExeDir\kestrune-offline when it is a folder that can be listed. Anything else of that name
// (a file, a folder that cannot be listed) counts as absent, after one warning naming it.
// `elsewhere`: the folder that the configuration names, if any.
OfflineFolder find_offline_folder(const std::wstring& exe_dir, const std::optional<std::wstring>& elsewhere = std::nullopt);

// Runs the uv command of a step's offline attempt once, between the line that announces it
// and, when uv exits non-zero, the line that says the network comes next: whether it
// succeeded. uv that cannot be started, or a Ctrl+C, ends the start as in any other step.
// `folder` names the folder in both lines. With a `reason`, uv's standard error is read on
// its way to the console, and a failure whose output gives `reason` a line says so instead
// of the exit code ("<action>失败（离线目录 <folder>），改用网络: <reason>").
Result<bool> run_offline_attempt(std::string_view action, const Command& command, std::string_view folder = kOfflineFolderShown,
                                 const FailureReason& reason = {});

}  // namespace vm
