// What an environment's pyvenv.cfg says about the interpreter it was made with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vm {

// The file that makes a folder an environment, and a bound well above any real one.
inline constexpr std::wstring_view kVenvConfigName = L"pyvenv.cfg";
inline constexpr std::size_t kVenvConfigLimit = 64 * 1024;

// The Python version the environment was made with: "version_info" as uv writes it (the
// interpreter's full version, or its minor version when the environment follows uv's
// minor-version link), else "version" as CPython's own venv writes it; nothing when the file
// names none.
std::optional<std::string> recorded_python_version(std::string_view pyvenv_cfg);

// Whether an environment that records `recorded` serves an app that asks for `wanted`: as an
// interpreter of that version would, and also a record of "3.X" for "3.X.Y": uv records the
// minor version alone when the environment follows its link to the newest 3.X.Y installed,
// so the release is not known, and making the environment again would record the same.
bool environment_serves(std::string_view recorded, std::string_view wanted);

}  // namespace vm
