// split(quote(args)) == args for any argument list without NUL characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "start/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Two bytes make one UTF-16 code unit; unit 0 separates arguments.
    std::vector<std::wstring> args(1);
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const wchar_t unit = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0) {
            args.emplace_back();
        } else {
            args.back() += unit;
        }
    }
    if (size == 0) args.clear();
    const std::wstring line = vm::build_command_line(L"C:\\Program Files\\Vellumorph\\python.exe", args);
    std::vector<std::wstring> parts = vm::split_command_line(line);
    if (parts.empty() || parts.front() != L"C:\\Program Files\\Vellumorph\\python.exe") std::abort();
    parts.erase(parts.begin());
    if (parts != args) std::abort();
    return 0;
}
