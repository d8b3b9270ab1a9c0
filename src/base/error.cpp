/*
 * Builds LaunchError values from a message, an OS code or a user interruption, and adds context
 * layers to an rvalue. Rendering happens only on request, so the OS text is looked up only at
 * display time.
 */
#include "base/error.h"

namespace vm {

LaunchError LaunchError::message(std::string text) {
    LaunchError e;
    e.layers_.push_back(std::move(text));
    return e;
}

LaunchError LaunchError::os(std::uint32_t code) {
    LaunchError e;
    e.os_code_ = code;
    return e;
}

LaunchError LaunchError::interrupted(std::uint32_t exit_code) {
    LaunchError e;
    e.layers_.push_back("已中断");
    e.interrupted_exit_code_ = exit_code;
    return e;
}

LaunchError LaunchError::context(std::string outer) && {
    layers_.push_back(std::move(outer));
    return std::move(*this);
}

// Layers are stored innermost first, so the reverse walk puts the outermost context first, and the
// OS text comes last. Example: message "a" with context "b" renders "b: a".
std::string LaunchError::render(const std::function<std::string(std::uint32_t)>& os_text) const {
    std::string out;
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
        if (!out.empty()) out += ": ";
        out += *it;
    }
    if (os_code_) {
        if (!out.empty()) out += ": ";
        out += os_text(*os_code_);
    }
    return out;
}

}  // namespace vm
