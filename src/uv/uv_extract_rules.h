// Which archive entry is the uv tool.
#pragma once

#include <string>
#include <string_view>

namespace vm {

// The stored name with every backslash turned into a forward slash; nothing else changes.
std::string normalized_entry_name(std::string_view stored);

// Exactly "uv.exe", or ending in "/uv.exe"; byte for byte, case-sensitive.
bool names_uv_exe(std::string_view stored);

}  // namespace vm
