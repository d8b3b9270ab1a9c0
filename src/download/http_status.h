// The text of a final HTTP status that is not a success.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vm {

// "HTTP 404 Not Found"
std::string http_status_message(std::uint32_t code);

}  // namespace vm
