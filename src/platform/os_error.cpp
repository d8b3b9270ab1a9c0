/*
 * Turns OS error codes into text for the user. format_message asks the system for a code's message
 * in a buffer the system allocates and trims trailing white space. os_error_text looks in the
 * system table first, then in WinHTTP's module for codes 12000 to 12999, and appends the number.
 * describe renders a LaunchError's chain with that text.
 */
#include "platform/os_error.h"

#include "base/text.h"
#include "platform/handles.h"

#include <cwctype>

namespace vm::platform {
namespace {

std::wstring format_message(DWORD flags, LPCVOID source, DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS, source,
                                        code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const LocalMemory owned(buffer);
    std::wstring text;
    // On failure the length is 0, so the text stays empty and os_error_text shows the code alone.
    if (length != 0 && buffer != nullptr) text.assign(buffer, length);
    while (!text.empty() && std::iswspace(text.back())) text.pop_back();
    return text;
}

}  // namespace

std::unexpected<LaunchError> last_error() {
    const DWORD code = GetLastError();
    return fail(LaunchError::os(code));
}

std::string os_error_text(std::uint32_t code) {
    std::wstring text = format_message(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code);
    // WinHTTP keeps its texts in its own module.
    if (text.empty() && code >= 12000 && code < 13000) {
        if (HMODULE winhttp = GetModuleHandleW(L"winhttp.dll")) text = format_message(FORMAT_MESSAGE_FROM_HMODULE, winhttp, code);
    }
    std::string out = to_utf8(text);
    // With a text: "<text> (os error 5)"; without one: "(os error 5)".
    if (!out.empty()) out += ' ';
    out += "(os error " + std::to_string(code) + ")";
    return out;
}

std::string describe(const LaunchError& error) { return error.render(os_error_text); }

}  // namespace vm::platform
