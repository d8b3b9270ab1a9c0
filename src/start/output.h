// Console lines of the steps; everything goes to standard error.
#pragma once

#include <string_view>

#include "base/error.h"
#include "start/output_rules.h"

namespace vm {

// "[Vellumorph] " + text + line feed.
void print_line(std::string_view text);

// The failure report of a start that ended with `error`: an empty line, the chain, two hints,
// the second naming `data_dir`. On a console window of the launcher's own, one more line asks
// for a key, and the window stays until one is pressed. After the launcher has let go of its
// console, the report comes in a message box as well.
void report_failure(const LaunchError& error, const ReportedDataDir& data_dir = {});

// A line without the prefix (warnings, notes, download progress).
void print_plain_line(std::string_view text);

}  // namespace vm
