// The product's names: the one application this launcher serves and the launcher family's
// own name, which its data folder, configuration file and variable carry.
#pragma once

#include <string>
#include <string_view>

namespace vm {

inline constexpr std::string_view kDisplayName = "Vellumorph";
inline constexpr std::string_view kFolderName = "vellumorph";
inline constexpr std::string_view kModuleName = "vellumorph_app";

// Parent of the data folder beside the executable: ExeDir\.kestrune\vellumorph.
inline constexpr std::string_view kFamilyFolderName = ".kestrune";

// "[Vellumorph]"
std::string message_prefix();

}  // namespace vm
