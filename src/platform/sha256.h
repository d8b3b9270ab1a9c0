// SHA-256 through the system's CNG provider, fed piece by piece.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "base/error.h"

namespace vm::platform {

class Sha256 {
public:
    static Result<Sha256> create();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    ~Sha256();

    Result<void> update(std::span<const std::byte> bytes);
    // The digest of everything fed, as 64 lower-case hex digits; the hash is spent afterwards.
    Result<std::string> finish_hex();

private:
    struct Handles;
    explicit Sha256(std::unique_ptr<Handles> handles);
    std::unique_ptr<Handles> handles_;
};

}  // namespace vm::platform
