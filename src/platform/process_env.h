// What the process knows of itself: its path, command line, id and environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vm::platform {

// The full path of the running executable.
Result<std::wstring> module_path();

// The process's command line as one string.
std::wstring command_line();

std::uint32_t process_id();

// The variable's value as UTF-16 code units; nothing when it is unset or not valid UTF-16
// (a value that is not text is no setting at all).
std::optional<std::wstring> environment_variable(const std::wstring& name);

// The same value as UTF-8 text.
std::optional<std::string> environment_text(std::string_view name);

// Every variable as "NAME=VALUE", in the order the OS lists them.
std::vector<std::wstring> environment_entries();

}  // namespace vm::platform
