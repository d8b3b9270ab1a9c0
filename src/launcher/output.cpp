#include "launcher/output.h"

#include <string>

#include "launcher/report.h"
#include "platform/console.h"

namespace vm {

void print_line(std::string_view text) { platform::write_stderr(prefixed_line(text)); }

void print_plain_line(std::string_view text) {
    std::string line(text);
    line += '\n';
    platform::write_stderr(line);
}

}  // namespace vm
