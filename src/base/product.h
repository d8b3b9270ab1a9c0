// The product's names: the one application this launcher serves, as its build settings name
// it (Vellumorph by default), and the launcher family's own name, which its data folder,
// configuration file and variable carry whatever the app.
#pragma once

#include <string>
#include <string_view>

namespace vm {

std::string_view display_name();    // "Vellumorph"
std::string_view folder_name();     // "vellumorph": apps\<folder>, .kestrune\<folder>
std::string_view module_name();     // "vellumorph_app": run with -m
std::string_view python_version();  // "3.13": the interpreter the app runs on

// The launcher family's name: its folder under ProgramData and under the user's local
// application data.
inline constexpr std::string_view kFamilyName = "kestrune";
// Parent of the data folder beside the executable, hidden by its dot: ExeDir\.kestrune\vellumorph.
inline constexpr std::string_view kFamilyFolderName = ".kestrune";

// "[Vellumorph]"
std::string message_prefix();

}  // namespace vm
