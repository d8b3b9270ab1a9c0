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
    // A start that the user cut short (Ctrl+C in the console while a child ran): it ends at
    // once, without a report, with the child's exit code as the launcher's.
    static LaunchError interrupted(std::uint32_t exit_code);

    // Wraps the error in a new outermost context message.
    LaunchError context(std::string outer) &&;

    // The cause's OS code, when the cause is an OS error.
    std::optional<std::uint32_t> os_code() const { return os_code_; }

    // The exit code to end with, when the start was cut short by the user.
    std::optional<std::uint32_t> interrupted_exit_code() const { return interrupted_exit_code_; }

    // The chain joined by ": ", outermost first; `os_text` renders an OS error code.
    std::string render(const std::function<std::string(std::uint32_t)>& os_text) const;

private:
    LaunchError() = default;
    std::vector<std::string> layers_;  // innermost first: the cause's message (if any), then contexts
    std::optional<std::uint32_t> os_code_;
    std::optional<std::uint32_t> interrupted_exit_code_;
};

// The value of a step, or why it failed. Ignoring one is a compiler warning: a failure
// that nobody looks at is a start that goes on as if nothing happened.
template <class T>
class [[nodiscard]] Result : public std::expected<T, LaunchError> {
public:
    using std::expected<T, LaunchError>::expected;
};

inline std::unexpected<LaunchError> fail(LaunchError error) { return std::unexpected(std::move(error)); }
inline std::unexpected<LaunchError> fail(std::string message) {
    return std::unexpected(LaunchError::message(std::move(message)));
}

// Hands a failed result's error on to the caller, unchanged or under a context message of
// the caller's: `if (!made) return pass(made);`.
template <class T>
std::unexpected<LaunchError> pass(Result<T>& failed) {
    return std::unexpected(std::move(failed).error());
}
template <class T>
std::unexpected<LaunchError> pass(Result<T>& failed, std::string context) {
    return std::unexpected(std::move(failed).error().context(std::move(context)));
}

}  // namespace vm
