/*
 * Adapts a platform::File to ZipSource: both open variants get the file and its size once through
 * of(), and read_at seeks only when the requested offset differs from where the last read stopped,
 * then loops until the buffer is full.
 */
#include "zip/zip_file_source.h"

#include <utility>

namespace vm {

Result<FileSource> FileSource::open(const std::wstring& path) { return of(platform::File::open_read(path)); }

Result<FileSource> FileSource::open_unchanging(const std::wstring& path) { return of(platform::File::open_read_unchanging(path)); }

Result<FileSource> FileSource::of(Result<platform::File> file) {
    if (!file) return pass(file);
    auto size = file->size();
    // A failed size query fails the open; the size is fixed here and never read again.
    if (!size) return pass(size);
    return FileSource(std::move(*file), *size);
}

Result<void> FileSource::read_at(std::uint64_t offset, std::span<std::byte> buffer) {
    if (offset != position_) {
        if (auto moved = file_.seek(offset); !moved) return moved;
        position_ = offset;
    }
    while (!buffer.empty()) {
        auto got = file_.read(buffer);
        if (!got) return pass(got);
        // The archive shrank under us.
        if (*got == 0) return fail("unexpected end of file");
        position_ += *got;
        buffer = buffer.subspan(*got);
    }
    return {};
}

}  // namespace vm
