// A message box: how a launcher without a console tells its user that something went wrong.
#pragma once

#include <string_view>

namespace vm::platform {

// Shows an error message box with the title and the text (UTF-8) and returns once the user
// has closed it. Nothing happens when the box cannot be shown (no USER32, no desktop).
void show_error_box(std::string_view title, std::string_view text);

}  // namespace vm::platform
