// Where DataDir may lie: beside the executable, or, where that folder cannot be written, under
// the user's local application data in a folder of each install's own. Pure.
#pragma once

#include <string>
#include <string_view>

namespace vm {

// ExeDir\.kestrune\<folder>: the data folder of an install that may write beside itself.
std::wstring data_dir_beside(std::wstring_view exe_dir);

// Eight lower-case hex digits that tell installs apart: a 32-bit FNV-1a hash of the
// executable's folder (its final path where it has one), ASCII letters folded, so that the
// same folder spelled in another case is the same install.
std::wstring install_id(std::wstring_view exe_dir);

// <local app data>\kestrune\<folder>\<install id>: the family's folder without the dot that
// hides it beside the exe.
std::wstring data_dir_per_user(std::wstring_view local_app_data, std::wstring_view exe_dir);

}  // namespace vm
