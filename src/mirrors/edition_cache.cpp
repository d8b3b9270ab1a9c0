#include "mirrors/edition_cache.h"

#include "base/text.h"
#include "mirrors/edition_cache_rules.h"
#include "platform/fs.h"

namespace vm {

std::optional<Edition> read_cached_edition(const std::wstring& data_dir) {
    const auto content = platform::read_file(join(data_dir, kCacheFileName));
    if (!content) return std::nullopt;
    return cached_edition_from(*content);
}

void write_cached_edition(const std::wstring& data_dir, Edition edition) {
    const std::wstring temp = join(data_dir, kCacheTempName);
    // A partly written temporary file is overwritten by the next write.
    if (!platform::write_file(temp, cache_content(edition))) return;
    // The rename is what keeps a reader from ever seeing half a file.
    (void)platform::rename_replace(temp, join(data_dir, kCacheFileName));
    // Gone after a successful move; after a failed one this is the only cleanup.
    (void)platform::remove_file(temp);
}

}  // namespace vm
