#include "start/command_line.h"

#include <cstddef>

namespace vm {

std::wstring quote_argument(std::wstring_view arg) {
    const bool quoted = arg.empty() || arg.find_first_of(L" \t") != std::wstring_view::npos;
    std::wstring out;
    out.reserve(arg.size() + 2);
    if (quoted) out += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A run of backslashes is literal unless a double quote follows it.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // Before the closing quote the run must be doubled as well.
    out.append(quoted ? backslashes * 2 : backslashes, L'\\');
    if (quoted) out += L'"';
    return out;
}

std::wstring build_command_line(std::wstring_view program, std::span<const std::wstring> args) {
    std::wstring line = L"\"";
    line += program;
    line += L'"';
    for (const auto& arg : args) {
        line += L' ';
        line += quote_argument(arg);
    }
    return line;
}

std::vector<std::wstring> split_command_line(std::wstring_view line) {
    std::vector<std::wstring> out;
    if (line.empty()) return out;
    const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
    std::size_t i = 0;

    // The program name: quotes toggle and are dropped, backslashes are literal.
    std::wstring program;
    bool in_quotes = false;
    for (; i < line.size(); ++i) {
        const wchar_t c = line[i];
        if (c == L'"') {
            in_quotes = !in_quotes;
        } else if (!in_quotes && blank(c)) {
            break;
        } else {
            program += c;
        }
    }
    out.push_back(std::move(program));

    std::wstring current;
    bool have_arg = false;
    in_quotes = false;
    while (i < line.size()) {
        const wchar_t c = line[i];
        if (!in_quotes && blank(c)) {
            if (have_arg) out.push_back(std::move(current));
            current.clear();
            have_arg = false;
            ++i;
            continue;
        }
        have_arg = true;
        if (c == L'\\') {
            std::size_t n = 0;
            while (i < line.size() && line[i] == L'\\') {
                ++n;
                ++i;
            }
            if (i < line.size() && line[i] == L'"') {
                current.append(n / 2, L'\\');
                if (n % 2 == 1) {
                    current += L'"';
                    ++i;
                }
                // With an even run the quote is handled as a quote below.
            } else {
                current.append(n, L'\\');
            }
            continue;
        }
        if (c == L'"') {
            if (in_quotes && i + 1 < line.size() && line[i + 1] == L'"') {
                current += L'"';
                i += 2;
                continue;
            }
            in_quotes = !in_quotes;
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    if (have_arg) out.push_back(std::move(current));
    return out;
}

}  // namespace vm
