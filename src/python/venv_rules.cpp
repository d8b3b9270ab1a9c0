/*
 * Reads the Python version that a pyvenv.cfg records, preferring version_info over version. It
 * then decides whether an environment of that version serves the wanted one, which widens the
 * interpreter rule by one case.
 */
#include "python/venv_rules.h"

#include "base/text.h"
#include "python/managed_python_rules.h"

namespace vm {
namespace {

// The value of the first "key = value" line of that key.
std::optional<std::string> value_of(std::string_view text, std::string_view wanted) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // The last line may lack a newline; then the rest of the text is taken and the loop ends.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const auto equals = line.find('=');
        if (equals == std::string_view::npos || trim_white_space(line.substr(0, equals)) != wanted) continue;
        const std::string_view value = trim_white_space(line.substr(equals + 1));
        // Only the first line of the key decides. An empty value there gives nothing, even if a
        // later line of the same key has one.
        if (value.empty()) return std::nullopt;
        return std::string(value);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> recorded_python_version(std::string_view pyvenv_cfg) {
    if (auto version = value_of(pyvenv_cfg, "version_info")) return version;
    return value_of(pyvenv_cfg, "version");
}

bool environment_serves(std::string_view recorded, std::string_view wanted) {
    if (python_version_serves(recorded, wanted)) return true;
    const auto last_dot = wanted.rfind('.');
    // Holds only when wanted has at least two dots, as in "3.13.2".
    const bool wanted_is_release = last_dot != std::string_view::npos && wanted.find('.') != last_dot;
    // An environment recording "3.13" serves "3.13.2": the wanted release with its last part
    // dropped.
    return wanted_is_release && recorded == wanted.substr(0, last_dot);
}

}  // namespace vm
