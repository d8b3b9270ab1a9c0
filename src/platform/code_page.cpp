/*
 * Converts text between UTF-8 and the system's ANSI code page by way of UTF-16, first asking
 * Windows how big the result will be and then converting into a buffer of exactly that size.
 */
#include "platform/code_page.h"

#include <climits>

#include "base/text.h"
#include "platform/win.h"

namespace vm::platform {

std::string to_system_code_page(std::string_view utf8) {
    const std::wstring wide = to_utf16(utf8);
    // Both directions return an empty string for empty input, for input longer than the int the
    // conversion calls take, and when the size query reports no room.
    if (wide.empty() || wide.size() > INT_MAX) return {};
    const int length = static_cast<int>(wide.size());
    const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), length, out.data(), size, nullptr, nullptr);
    return out;
}

std::string from_system_code_page(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > INT_MAX) return {};
    const int length = static_cast<int>(bytes.size());
    const int size = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, wide.data(), size);
    return to_utf8(wide);
}

}  // namespace vm::platform
