// The archive on disk as a source for the ZIP reader.
#pragma once

#include <string>

#include "platform/file.h"
#include "zip/zip_source.h"

namespace vm {

class FileSource final : public ZipSource {
public:
    static Result<FileSource> open(const std::wstring& path);
    // Held unchanged while open (no other writer), for an archive checked before it is read.
    static Result<FileSource> open_unchanging(const std::wstring& path);
    std::uint64_t size() const override { return size_; }
    Result<void> read_at(std::uint64_t offset, std::span<std::byte> buffer) override;

private:
    static Result<FileSource> of(Result<platform::File> file);
    FileSource(platform::File file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
    platform::File file_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;  // where the next plain read starts, to skip needless seeks
};

}  // namespace vm
