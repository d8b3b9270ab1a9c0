/*
 * Parses JSON text into Json values by recursive descent over one string with a single cursor, and
 * writes JSON string literals back. parse_json runs one value() over the whole text and accepts
 * nothing but whitespace after it. parse_json_lines splits on newlines, drops a trailing carriage
 * return and empty lines, and parses each remaining line on its own. Every malformed spot throws
 * std::runtime_error naming the cursor position and the whole text.
 */
#include "support/json_lines.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "base/text.h"

namespace vm::test {
namespace {

// Keeps a reference to the text, so the text must outlive the parser. The cursor i is its only
// state, and every method moves it past what it consumed.
struct Parser {
    const std::string& s;
    std::size_t i = 0;

    // The message carries the cursor offset. For the text {"a"} the missing colon is found at
    // offset 4, giving "malformed JSON at 4: {"a"}".
    [[noreturn]] void bad() { throw std::runtime_error("malformed JSON at " + std::to_string(i) + ": " + s); }
    void space() {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
    }
    // Whitespace is skipped before the test, so callers never skip it themselves. On a mismatch
    // the cursor stays just after that whitespace.
    bool take(char c) {
        space();
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!take(c)) bad();
    }
    // Needs four characters left in the text and always consumes exactly four.
    unsigned hex4() {
        if (i + 4 > s.size()) bad();
        const unsigned v = static_cast<unsigned>(std::strtoul(s.substr(i, 4).c_str(), nullptr, 16));
        i += 4;
        return v;
    }
    std::string string() {
        expect('"');
        std::string out;
        // An unescaped quote ends the string. Other bytes are copied as they are, so UTF-8 text
        // passes through unchanged.
        while (i < s.size() && s[i] != '"') {
            char c = s[i++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i >= s.size()) bad();
            c = s[i++];
            switch (c) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    // \u escapes are UTF-16 code units; a surrogate pair arrives as two.
                    std::wstring units(1, static_cast<wchar_t>(hex4()));
                    if (i + 6 <= s.size() && s[i] == '\\' && s[i + 1] == 'u') {
                        i += 2;
                        units += static_cast<wchar_t>(hex4());
                    }
                    out += to_utf8(units);
                    break;
                }
                default: out += c;
            }
        }
        expect('"');
        return out;
    }
    Json value() {
        space();
        Json v;
        if (i >= s.size()) bad();
        const char c = s[i];
        if (c == '{') {
            ++i;
            v.kind = Json::Kind::Object;
            // An empty object returns at once. Otherwise members are read until no comma follows,
            // so a trailing comma makes the next string() fail on the closing brace.
            if (take('}')) return v;
            do {
                space();
                std::string key = string();
                expect(':');
                // A repeated key keeps its last value, because the map slot is overwritten.
                v.fields[key] = value();
            } while (take(','));
            expect('}');
        } else if (c == '[') {
            ++i;
            v.kind = Json::Kind::Array;
            if (take(']')) return v;
            do v.items.push_back(value());
            while (take(','));
            expect(']');
        } else if (c == '"') {
            v.kind = Json::Kind::String;
            v.text = string();
        } else if (s.compare(i, 4, "true") == 0) {
            i += 4;
            v.kind = Json::Kind::Bool;
            v.boolean = true;
        } else if (s.compare(i, 5, "false") == 0) {
            i += 5;
            v.kind = Json::Kind::Bool;
        } else if (s.compare(i, 4, "null") == 0) {
            // null leaves v at its default kind, Null.
            i += 4;
        } else {
            char* end = nullptr;
            v.kind = Json::Kind::Number;
            // Reads the longest number strtod accepts at the cursor. If nothing is read, the input
            // is rejected.
            v.number = std::strtod(s.c_str() + i, &end);
            if (end == s.c_str() + i) bad();
            i = static_cast<std::size_t>(end - s.c_str());
        }
        return v;
    }
};

}  // namespace

const Json& Json::operator[](const std::string& key) const {
    // A missing key, like any lookup on a value that is not an object, returns one shared static
    // Null. Chained lookups such as j["a"]["b"] therefore never throw.
    static const Json null;
    const auto it = fields.find(key);
    return it == fields.end() ? null : it->second;
}

std::vector<std::string> Json::strings() const {
    std::vector<std::string> out;
    // Takes the text of every item, so an item that is not a string adds an empty string.
    for (const auto& item : items) out.push_back(item.text);
    return out;
}

Json parse_json(const std::string& text) {
    Parser p{text};
    Json v = p.value();
    p.space();
    if (p.i != text.size()) p.bad();
    return v;
}

std::vector<Json> parse_json_lines(const std::string& text) {
    std::vector<Json> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Lines may end in \n or \r\n. Empty lines are skipped rather than parsed.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(parse_json(line));
        start = end + 1;
    }
    return out;
}

void append_json_string(std::string& out, const std::string& text) {
    out += '"';
    for (const unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

}  // namespace vm::test
