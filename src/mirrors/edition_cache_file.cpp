// The file side of the edition cache; what the bytes mean is in edition_cache.cpp.
#include "launcher/text.h"
#include "mirrors/edition_cache.h"
#include "platform/fs.h"
#include "platform/rename.h"

namespace vm {

std::optional<Edition> read_cached_edition(const std::wstring& data_dir) {
    const auto content = platform::read_file(join(data_dir, kCacheFileName));
    if (!content) return std::nullopt;
    return cached_edition_from(*content);
}

void write_cached_edition(const std::wstring& data_dir, Edition edition) {
    const std::wstring temp = join(data_dir, kCacheTempName);
    const std::wstring target = join(data_dir, kCacheFileName);
    // A partly written temporary file is overwritten by the next write.
    if (!platform::write_file(temp, cache_content(edition))) return;
    // The rename is what keeps a reader from ever seeing half a file.
    if (auto moved = platform::rename_replace(temp, target); !moved) {
        if (moved.error().os_code() == platform::kAccessDenied) (void)platform::rename_replace_by_handle(temp, target);
    }
    // Gone after a successful move; after a failed one this is the only cleanup.
    (void)platform::remove_file(temp);
}

}  // namespace vm
