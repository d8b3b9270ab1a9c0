/*
 * Builds the current local clock time as text, the year as it stands and every other field as two
 * digits.
 */
#include "platform/local_time.h"

#include "platform/win.h"

namespace vm::platform {

std::string local_time_text() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // Each value's last two decimal digits, zero-padded: 5 gives "05".
    const auto two = [](unsigned value) { return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)}; };
    return std::to_string(now.wYear) + "-" + two(now.wMonth) + "-" + two(now.wDay) + " " + two(now.wHour) + ":" + two(now.wMinute) +
           ":" + two(now.wSecond);
}

}  // namespace vm::platform
