#include "platform/message_box.h"

#include "base/text.h"
#include "platform/system_dlls.h"
#include "platform/win.h"

namespace vm::platform {

void show_error_box(std::string_view title, std::string_view text) {
    auto user32 = platform::user32();
    if (!user32) return;
    const std::wstring wide_title = to_utf16(title);
    const std::wstring wide_text = to_utf16(text);
    // The launcher has no window of its own: the box comes to the front, above the windows
    // the user has opened since the app started, so that it is not missed.
    (*user32)->MessageBoxW(nullptr, wide_text.c_str(), wide_title.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

}  // namespace vm::platform
