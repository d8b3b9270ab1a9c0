// The application's virtual environment in DataDir\venv.
#pragma once

#include <string>

#include "base/error.h"
#include "start/context.h"
#include "start/edition_profile.h"

namespace vm {

// Ready only when both its interpreter and its pyvenv.cfg exist: a creation cut short can
// leave the interpreter without the file that makes it an environment, and such a folder is
// made again in place.
bool venv_ready(const LauncherContext& context);
// One run of uv venv with `profile`'s settings: the edition resolved at start, or, when none
// was needed yet, the default one (the creation needs no network).
Result<void> create_venv(const LauncherContext& context, const std::wstring& managed_python, const EditionProfile& profile);

}  // namespace vm
