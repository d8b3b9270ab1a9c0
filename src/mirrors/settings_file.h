// Reading the small files that hold a network setting: the configuration file and the
// edition cache. Each holds a few bytes; a file larger than any valid one counts as
// unreadable, so a damaged or planted giant file costs a start nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vm {

inline constexpr std::size_t kSettingsFileLimit = 1024 * 1024;

// The file's bytes, or nothing when it is missing, unreadable or over the limit.
std::optional<std::string> read_settings_file(const std::wstring& path);

}  // namespace vm
