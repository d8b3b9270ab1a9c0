// The system's known folders that an environment variable usually names: the user's local
// application data (LOCALAPPDATA) and the machine's data that every account reads
// (ProgramData). The variable is the usual answer and costs nothing; the known folder loads
// shell32 (and what it brings along), so a start asks it only where the variable is missing
// or names no full path.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"

namespace vm::platform {

enum class KnownFolder { local_app_data, program_data };

// `variable` when it names a full path of a drive or a share (base/path_form.h), else the
// system's known folder `fallback` when that does.
Result<std::wstring> folder_from_environment(const wchar_t* variable, KnownFolder fallback);

// %ProgramData% that way; nothing when neither answers.
std::optional<std::wstring> program_data_folder();

}  // namespace vm::platform
