// Installing the application into its environment whenever its sources' stamp changes.
#pragma once

#include "base/error.h"
#include "mirrors/network_edition.h"
#include "offline/offline_folder.h"
#include "start/context.h"
#include "start/preparation.h"

namespace vm {

// Installs when the stamp differs: from the app's lock when AppDir has one (locked_install.h);
// else from an offline folder's wheels first when one has them, then from the configured
// index, or through the network step with the edition asked for only then. The install runs
// under `preparation`, and a stamp that another start wrote meanwhile counts.
Result<void> sync_dependencies(const LauncherContext& context, const OfflineFolder& offline, NetworkEdition& network,
                               PreparationLock& preparation);

}  // namespace vm
