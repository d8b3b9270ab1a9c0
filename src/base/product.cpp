/*
 * Reads the app's names and Python version from the build settings and formats the bracketed
 * message prefix. Each getter returns a view into the static settings.
 */
#include "base/product.h"

#include "base/settings.h"

namespace vm {

std::string_view display_name() { return build_settings().app_name; }
std::string_view folder_name() { return build_settings().app_folder; }
std::string_view module_name() { return build_settings().app_module; }
std::string_view python_version() { return build_settings().python_version; }

std::string message_prefix() {
    std::string prefix = "[";
    prefix += display_name();
    prefix += ']';
    return prefix;
}

}  // namespace vm
