// What the process knows of itself: its path, command line, id and environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "launcher/error.h"

namespace vm::platform {

// The full path of the running executable.
Result<std::wstring> module_path();

// The process's command line as one string.
std::wstring command_line();

std::uint32_t process_id();

// The variable's value as UTF-16 code units (possibly ill-formed); nothing when unset.
std::optional<std::wstring> environment_variable(const std::wstring& name);

// Every variable as "NAME=VALUE", in the order the OS lists them.
std::vector<std::wstring> environment_entries();

}  // namespace vm::platform
