// The console line format every step shares, and the text of the failure report.
#pragma once

#include <string>
#include <string_view>

namespace vm {

// A prefixed console line: prefix, one space, the text, a line feed.
std::string prefixed_line(std::string_view text);

// The four pieces of the failure report for an already rendered error chain.
std::string failure_report(std::string_view rendered_chain);

}  // namespace vm
