// Which interpreter serves the app: its Python version setting ("3.X" or "3.X.Y") against a
// version that an interpreter or an environment records.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vm {

// Whether an interpreter of `version` runs an app that asks for `wanted`: "3.X" takes every
// 3.X.Y (and 3.X, uv's link to the newest 3.X.Y it installed); "3.X.Y" takes that release.
bool python_version_serves(std::string_view version, std::string_view wanted);

// The version of the CPython installation that uv keeps in a folder of that name
// ("cpython-3.13.14-windows-x86_64-none", or the link "cpython-3.13-windows-x86_64-none"):
// nothing for another implementation or a variant build ("+freethreaded", "+debug"), which
// are no interpreter for the app.
std::optional<std::string> interpreter_folder_version(std::wstring_view folder);

}  // namespace vm
