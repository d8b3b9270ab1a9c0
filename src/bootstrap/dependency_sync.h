// Installing the application into its environment whenever its sources' stamp changes.
#pragma once

#include "launcher/context.h"
#include "launcher/error.h"

namespace vm {

Result<void> sync_dependencies(const LauncherContext& context);

}  // namespace vm
