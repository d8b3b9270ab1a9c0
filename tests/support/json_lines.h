// Reads the JSON lines that the test doubles write: objects whose values are strings,
// numbers, booleans, null, arrays or nested objects.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vm::test {

struct Json {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::map<std::string, Json> fields;

    const Json& operator[](const std::string& key) const;  // Null when absent
    bool is_null() const { return kind == Kind::Null; }
    std::vector<std::string> strings() const;  // an array of strings
};

Json parse_json(const std::string& text);  // throws std::runtime_error on malformed input
std::vector<Json> parse_json_lines(const std::string& text);

// Appends one JSON string literal (with escapes) for UTF-8 text.
void append_json_string(std::string& out, const std::string& text);

}  // namespace vm::test
