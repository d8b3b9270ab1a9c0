// Installing the app from its lock: exactly the files that AppDir\pylock.toml lists, each
// checked against the lock's hash, then the app itself from its sources, with nothing
// resolved again.
#pragma once

#include <string>

#include "base/error.h"
#include "mirrors/network_edition.h"
#include "offline/offline_folder.h"
#include "start/context.h"

namespace vm {

// The locked packages come from the offline folder's copy of the lock when it was made from
// this lock, else through the network step; a file that does not match the lock, an entry
// without a hash for the file it would install, or a lock uv cannot read stops the step
// with a line that names it, and the other edition is not tried. Then the app is built from
// its sources with the build backend that the lock installed, without the network.
Result<void> install_locked(const LauncherContext& context, const OfflineFolder& offline, NetworkEdition& network,
                            const std::wstring& lock);

}  // namespace vm
