#include "mirrors/edition_cache.h"

#include "base/text.h"
#include "mirrors/edition_cache_rules.h"
#include "mirrors/settings_file.h"
#include "platform/file.h"

namespace vm {

std::optional<Edition> read_cached_edition(const std::wstring& data_dir) {
    const auto content = read_settings_file(join(data_dir, kCacheFileName));
    if (!content) return std::nullopt;
    return cached_edition_from(*content);
}

void write_cached_edition(const std::wstring& data_dir, Edition edition) {
    // Through a temporary file of this process's own, flushed and then renamed over the
    // cache: a reader never sees half a file, and a failure only means probing again.
    (void)platform::replace_file(join(data_dir, kCacheFileName), cache_content(edition));
}

}  // namespace vm
