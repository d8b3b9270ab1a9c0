// LaunchError: the error value of every step. An ordered chain of messages, outermost
// context first; the innermost cause is a message of ours or an OS error code, which is
// rendered only at display time (the OS text lives in the platform layer).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vm {

class LaunchError {
public:
    static LaunchError message(std::string text);
    static LaunchError os(std::uint32_t code);

    // Wraps the error in a new outermost context message.
    LaunchError context(std::string outer) &&;

    // The cause's OS code, when the cause is an OS error.
    std::optional<std::uint32_t> os_code() const { return os_code_; }

    // The chain joined by ": ", outermost first; `os_text` renders an OS error code.
    std::string render(const std::function<std::string(std::uint32_t)>& os_text) const;

private:
    LaunchError() = default;
    std::vector<std::string> layers_;  // innermost first: the cause's message (if any), then contexts
    std::optional<std::uint32_t> os_code_;
};

template <class T>
using Result = std::expected<T, LaunchError>;

inline std::unexpected<LaunchError> fail(LaunchError error) { return std::unexpected(std::move(error)); }
inline std::unexpected<LaunchError> fail(std::string message) {
    return std::unexpected(LaunchError::message(std::move(message)));
}

}  // namespace vm
