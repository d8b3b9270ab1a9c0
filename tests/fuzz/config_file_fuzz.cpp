// The configuration reader on any bytes: it never fails, a warning never comes with an
// edition, the warning is valid UTF-8, and a leading byte order mark changes nothing. The
// sources likewise: every value taken is one its key accepts, and a malformed one warns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "mirrors/config_file_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    const vm::ConfigEdition read = vm::parse_config_edition(content);
    if (read.edition && read.warning) std::abort();
    if (read.warning && !vm::is_valid_utf8(*read.warning)) std::abort();
    if (!content.starts_with("\xEF\xBB\xBF")) {
        const vm::ConfigEdition marked = vm::parse_config_edition("\xEF\xBB\xBF" + content);
        if (marked.edition != read.edition || marked.warning != read.warning) std::abort();
    }
    const vm::ConfigSourcesRead sources = vm::parse_config_sources(content);
    for (const auto& url : {sources.sources.uv_mirror, sources.sources.python_mirror, sources.sources.index}) {
        if (url && !vm::acceptable_url(*url, true)) std::abort();
    }
    for (const auto& warning : sources.warnings) {
        if (!vm::is_valid_utf8(warning)) std::abort();
    }
    if (sources.warnings.size() > 4) std::abort();
    return 0;
}
