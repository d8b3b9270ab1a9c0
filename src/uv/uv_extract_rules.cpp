/*
 * Recognises the uv tool among zip entry names, treating backslash and forward slash alike as
 * separators.
 */
#include "uv/uv_extract_rules.h"

#include <algorithm>

namespace vm {

std::string normalized_entry_name(std::string_view stored) {
    std::string name(stored);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

bool names_uv_exe(std::string_view stored) {
    const std::string name = normalized_entry_name(stored);
    return name == "uv.exe" || name.ends_with("/uv.exe");
}

}  // namespace vm
