// The machine's folder for application data that every account reads (%ProgramData%).
#pragma once

#include <optional>
#include <string>

namespace vm::platform {

// The ProgramData variable when it names a full path of a drive or a share; else the system's
// known folder for it. The variable is the usual answer and costs nothing; the known folder
// loads shell32 (and what it brings along), so a start asks it only where the variable is
// missing or unusable. Nothing when neither answers.
std::optional<std::wstring> program_data_folder();

}  // namespace vm::platform
