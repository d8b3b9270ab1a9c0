// The failure report and the console line format shared by every step.
#pragma once

#include <string>
#include <string_view>

namespace vm {

inline constexpr std::string_view kDisplayName = "Vellumorph";
inline constexpr std::string_view kFolderName = "vellumorph";
inline constexpr std::string_view kModuleName = "vellumorph_app";

// "[Vellumorph]"
std::string message_prefix();

// A prefixed console line: prefix, one space, the text, a line feed.
std::string prefixed_line(std::string_view text);

// The four pieces of the failure report for an already rendered error chain.
std::string failure_report(std::string_view rendered_chain);

}  // namespace vm
