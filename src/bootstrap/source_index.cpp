#include "bootstrap/source_index.h"

#include "base/text.h"
#include "platform/file.h"

namespace vm {

std::wstring source_index_file(const std::wstring& venv_dir) { return join(venv_dir, kSourceIndexFileName); }

std::optional<StoredIndex> read_source_index(const std::wstring& file) {
    // One byte more than the limit tells an oversized file from one of exactly the limit.
    auto read = platform::read_file_and_time(file, kSourceIndexLimit + 1);
    if (!read || read->bytes.size() > kSourceIndexLimit) return std::nullopt;
    auto index = parse_index(read->bytes);
    if (!index) return std::nullopt;
    return StoredIndex{std::move(*index), read->last_write_time};
}

void write_source_index(const std::wstring& file, const SourceIndex& index) {
    const std::string bytes = index_bytes(index);
    if (bytes.size() > kSourceIndexLimit) return;
    (void)platform::replace_file(file, bytes);
}

void remove_source_index(const std::wstring& file) { (void)platform::remove_file(file); }

}  // namespace vm
