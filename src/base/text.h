// Text helpers shared by every step. Messages are UTF-8 std::string; OS strings and paths are
// std::wstring holding UTF-16 code units (possibly ill-formed), also where wchar_t is wider
// than 16 bits (the native test build), so the conversions below work on code units.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace vm {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view utf16);

// UTF-8 to UTF-16; each maximal invalid subpart becomes one U+FFFD.
std::wstring to_utf16(std::string_view utf8);

// UTF-8 decoded with replacement, re-encoded as UTF-8 (the lenient reading of text files).
std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);
bool is_valid_utf16(std::wstring_view units);

// Fills each "{}" of a message template with the next argument, in order.
std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> args);

// A path as it appears inside a message: as held, without quotes.
inline std::string shown(std::wstring_view path) { return to_utf8(path); }

// Joins a relative component onto a path with a single backslash; no separator is added
// after an empty path or after a trailing separator. Nothing is normalised.
std::wstring join(std::wstring_view base, std::wstring_view component);

// The path without its last component; empty when there is none.
std::wstring parent_of(std::wstring_view path);

// Signed decimal rendering of a 32-bit exit code (a crash status shows as negative).
std::string signed_code(std::uint32_t code);

// Case folding of the ASCII letters A-Z only; every other character stays as it is.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr wchar_t ascii_upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }
std::string ascii_lower(std::string_view text);

// Removes the characters with the Unicode White_Space property (not only ASCII blanks)
// from both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text);

// Lower-case hexadecimal digits, two per byte, in order.
std::string hex_lower(std::span<const std::uint8_t> bytes);

// "%XX" escapes (either case) turned into their bytes; a "%" not followed by two hex digits
// stays as it is.
std::string percent_decoded(std::string_view text);

// Overwrites the text before it is dropped, for text that held a secret.
void wipe(std::string& text);
void wipe(std::wstring& text);

}  // namespace vm
