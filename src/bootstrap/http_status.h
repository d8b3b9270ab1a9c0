// The text of a final HTTP status that is not a success.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vm {

// The standard reason phrase of the code, or "<unknown status code>".
std::string_view reason_phrase(std::uint32_t code);

// "HTTP 404 Not Found"
std::string http_status_message(std::uint32_t code);

}  // namespace vm
