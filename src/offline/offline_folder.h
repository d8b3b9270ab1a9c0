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
    std::optional<OfflineMirror> python_mirror_url() const;

    mutable std::optional<bool> elsewhere_usable;  // known once looked at
};

// ExeDir\kestrune-offline when it is a folder that can be listed. Anything else of that name
// (a file, a folder that cannot be listed) counts as absent, after one warning naming it.
// `elsewhere`: the folder that the configuration names, if any.
OfflineFolder find_offline_folder(const std::wstring& exe_dir, const std::optional<std::wstring>& elsewhere = std::nullopt);

// Runs the uv command of a step's offline attempt once, between the line that announces it
// and, when uv exits non-zero, the line that says the network comes next: whether it
// succeeded. uv that cannot be started, or a Ctrl+C, ends the start as in any other step.
// `folder` names the folder in both lines.
Result<bool> run_offline_attempt(std::string_view action, const Command& command, std::string_view folder = kOfflineFolderShown);

}  // namespace vm
