// Random-access bytes for the ZIP reader: the downloaded archive on disk, or a buffer in
// tests and fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/error.h"

namespace vm {

class ZipSource {
public:
    virtual ~ZipSource() = default;
    virtual std::uint64_t size() const = 0;
    // Fills the whole buffer from `offset`, or fails; the reader checks ranges first, so a
    // short read is an error of the source.
    virtual Result<void> read_at(std::uint64_t offset, std::span<std::byte> buffer) = 0;
};

class MemorySource final : public ZipSource {
public:
    explicit MemorySource(std::span<const std::byte> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    Result<void> read_at(std::uint64_t offset, std::span<std::byte> buffer) override;

private:
    std::span<const std::byte> bytes_;
};

}  // namespace vm
