/*
 * Converts between UTF-8 and UTF-16 one code point at a time. Each decoder reads at an index it
 * advances and reports bad input through a flag, and each encoder appends to the output. The
 * conversions substitute U+FFFD for bad input, while the validity checks stop at the first bad
 * flag. The other functions are small string and path helpers, plus wiping of secret text.
 */
#include "base/text.h"

#include <cstddef>

namespace vm {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Picks the shortest form by range: U+00E9 gives 0xC3 0xA9. The shown callers pass only decoded
// values up to U+10FFFF.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void append_utf16(std::wstring& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<wchar_t>(cp);
    } else {
        // Example: U+1F600 less 0x10000 is 0xF600, which gives the units 0xD83D and 0xDE00.
        cp -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (cp >> 10));
        out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
    }
}

// Decodes one code point at `i` and advances `i`. An invalid sequence yields U+FFFD and
// consumes its maximal subpart (the W3C/WHATWG practice), so damaged text keeps its shape.
char32_t decode_utf8(std::string_view s, std::size_t& i, bool& valid) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i++);
    valid = true;
    if (lead < 0x80) return lead;
    int need = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    // Leads 0xC0, 0xC1 and 0xF5 and above, and any stray continuation byte, fall to the else
    // branch as invalid.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        // Narrowing the second byte's range rejects overlong three-byte forms after 0xE0 and
        // surrogates after 0xED.
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        // Likewise, this rules out overlong four-byte forms and, after 0xF4, values above
        // U+10FFFF.
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        valid = false;
        return kReplacement;
    }
    for (int k = 0; k < need; ++k) {
        // A bad byte is not consumed, so it starts the next decode: E2 82 41 gives one U+FFFD and
        // then 'A'.
        if (i >= s.size() || byte(i) < lo || byte(i) > hi) {
            valid = false;
            return kReplacement;
        }
        cp = (cp << 6) | (byte(i) & 0x3F);
        ++i;
        lo = 0x80;
        hi = 0xBF;
    }
    return cp;
}

// Decodes one code point from UTF-16 code units; an unpaired surrogate yields U+FFFD.
char32_t decode_utf16(std::wstring_view s, std::size_t& i, bool& valid) {
    // The mask keeps a single 16-bit code unit where wchar_t is 32 bits.
    const char32_t unit = static_cast<char32_t>(s[i++]) & 0xFFFF;
    valid = true;
    if (unit >= 0xD800 && unit <= 0xDBFF && i < s.size()) {
        const char32_t next = static_cast<char32_t>(s[i]) & 0xFFFF;
        if (next >= 0xDC00 && next <= 0xDFFF) {
            ++i;
            return 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
        }
    }
    // A lone high surrogate leaves the next unit unconsumed, and a lone low surrogate lands here
    // directly.
    if (unit >= 0xD800 && unit <= 0xDFFF) {
        valid = false;
        return kReplacement;
    }
    return unit;
}

// Length of the White_Space character that `text` starts with, or 0.
std::size_t leading_space(std::string_view text) {
    if (text.empty()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = b(0);
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
    if (c == 0xC2 && text.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (c == 0xE1 && text.size() >= 3 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
    if (c == 0xE2 && text.size() >= 3) {
        const unsigned char x = b(1), y = b(2);
        if (x == 0x80 && ((y >= 0x80 && y <= 0x8A) || y == 0xA8 || y == 0xA9 || y == 0xAF)) return 3;  // U+2000-200A, 2028, 2029, 202F
        if (x == 0x81 && y == 0x9F) return 3;                                                           // U+205F
    }
    if (c == 0xE3 && text.size() >= 3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
    return 0;
}

// Length of the White_Space character that `text` ends with, or 0.
std::size_t trailing_space(std::string_view text) {
    // A suffix counts only if it decodes as exactly one space of that length. For text ending in
    // E3 80 80, n = 1 and n = 2 fail and n = 3 matches.
    for (std::size_t n : {1u, 2u, 3u}) {
        if (text.size() >= n && leading_space(text.substr(text.size() - n)) == n) return n;
    }
    return 0;
}

}  // namespace

std::string to_utf8(std::wstring_view utf16) {
    std::string out;
    // The UTF-16 length is a lower bound of the UTF-8 length, and the validity flag is not used
    // here.
    out.reserve(utf16.size());
    bool valid = true;
    for (std::size_t i = 0; i < utf16.size();) append_utf8(out, decode_utf16(utf16, i, valid));
    return out;
}

std::wstring to_utf16(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    bool valid = true;
    for (std::size_t i = 0; i < utf8.size();) append_utf16(out, decode_utf8(utf8, i, valid));
    return out;
}

std::string utf8_lossy(std::string_view bytes) {
    // Valid input is copied unchanged. The extra reserve covers replacements, each of which can
    // turn one byte into three.
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    bool valid = true;
    for (std::size_t i = 0; i < bytes.size();) append_utf8(out, decode_utf8(bytes, i, valid));
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    bool valid = true;
    for (std::size_t i = 0; i < bytes.size();) {
        decode_utf8(bytes, i, valid);
        if (!valid) return false;
    }
    return true;
}

bool is_valid_utf16(std::wstring_view units) {
    bool valid = true;
    for (std::size_t i = 0; i < units.size();) {
        decode_utf16(units, i, valid);
        if (!valid) return false;
    }
    return true;
}

std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> args) {
    std::string out;
    out.reserve(tmpl.size() + 32);
    auto arg = args.begin();
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        // A "{}" with no argument left is copied literally, and surplus arguments are dropped:
        // fill("{}-{}", {"a"}) gives "a-{}".
        if (tmpl[i] == '{' && i + 1 < tmpl.size() && tmpl[i + 1] == '}' && arg != args.end()) {
            out += *arg++;
            ++i;
        } else {
            out += tmpl[i];
        }
    }
    return out;
}

std::wstring join(std::wstring_view base, std::wstring_view component) {
    std::wstring out(base);
    // join("C:\a", "b") gives "C:\a\b", and join("", "b") gives "b".
    if (!out.empty() && out.back() != L'\\' && out.back() != L'/') out += L'\\';
    out += component;
    return out;
}

std::wstring parent_of(std::wstring_view path) {
    // The cut is at the last separator of either kind. "C:\a\b" gives "C:\a", "C:\a" gives "C:\",
    // "\a" gives "\", and a name with no separator gives empty.
    const auto cut = path.find_last_of(L"\\/");
    if (cut == std::wstring_view::npos) return {};
    std::wstring_view parent = path.substr(0, cut);
    // Keep the separator of a root ("C:\", "\\?\C:\") so the parent still names that root.
    if (parent.empty() || parent.back() == L':' || parent.back() == L'?') return std::wstring(path.substr(0, cut + 1));
    return std::wstring(parent);
}

// The cast reads the high bit as the sign, so 0xFFFFFFFF shows as -1.
std::string signed_code(std::uint32_t code) { return std::to_string(static_cast<std::int32_t>(code)); }

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// Repeated spaces are stripped one at a time. The result is a view into the caller's text and must
// not outlive it.
std::string_view trim_white_space(std::string_view text) {
    while (std::size_t n = leading_space(text)) text.remove_prefix(n);
    while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
    return text;
}

std::string hex_lower(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        // The high nibble comes first: byte 0x3A gives "3a".
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out;
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound i + 2 < size requires both digits to be present. "a%2Fb" gives "a/b", a
        // trailing "%4" stays, and output is not decoded again, so "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {

// Through a volatile pointer, so that the stores are not dropped as dead.
template <class Text>
void overwrite(Text& text) {
    // Only the size() units in use are zeroed, and clear() then sets the length to zero.
    volatile auto* units = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) units[i] = 0;
    text.clear();
}

}  // namespace

void wipe(std::string& text) { overwrite(text); }
void wipe(std::wstring& text) { overwrite(text); }

}  // namespace vm
