// Reading what a start printed: its lines without the download's progress lines (their
// figures vary), and whether some lines come in a given order.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/sysrun.h"

namespace vm::test {

// The lines of standard error without the download's progress lines.
inline std::vector<std::string> lines_without_progress(const std::string& err) {
    std::vector<std::string> out = split_lines(err);
    std::erase_if(out, [](const std::string& line) { return line.starts_with("   已下载 "); });
    return out;
}

// Whether `wanted` appear in `lines` in this order (other lines may come between them).
inline ::testing::AssertionResult in_order(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    auto at = lines.begin();
    for (const auto& line : wanted) {
        at = std::find(at, lines.end(), line);
        if (at == lines.end()) return ::testing::AssertionFailure() << "missing, or out of order: " << line;
        ++at;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace vm::test
