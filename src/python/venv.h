// The application's virtual environment in DataDir\venv.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "mirrors/network_edition.h"
#include "offline/offline_folder.h"
#include "start/context.h"
#include "start/edition_profile.h"

namespace vm {

// Ready only when its interpreter exists and its pyvenv.cfg says it was made with the app's
// Python version: a creation cut short can leave the interpreter without the file that makes
// it an environment, and a new build may want another Python. One small read.
bool venv_ready(const LauncherContext& context);

// Makes the environment: the interpreter first, then the environment in VenvDir. A folder
// left half-made is made again in place. An environment of another Python is set aside
// whole, the new one made, and the old one deleted (a folder set aside by a start that was
// cut short goes with the next preparation): nothing of the old interpreter's packages stays
// in the new one, and a failed download of the new interpreter leaves the old environment as
// it was. The app is installed into it afterwards (the new environment holds no stamp).
Result<void> make_venv(const LauncherContext& context, const OfflineFolder& offline, NetworkEdition& network);

}  // namespace vm
