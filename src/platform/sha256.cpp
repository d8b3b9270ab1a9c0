/*
 * Computes SHA-256 through CNG, loaded from bcrypt. create opens the provider and a hash object,
 * update feeds bytes into it, and finish_hex reads the 32-byte digest as lower-case hex. Handles
 * keeps both CNG handles behind one pointer, so a moved-from object holds none.
 */
#include "platform/sha256.h"

#include <array>
#include <limits>

#include "base/text.h"
#include "platform/handles.h"

namespace vm::platform {
namespace {

// CNG reports NTSTATUS values; they are shown as the code, which is all there is for them.
std::unexpected<LaunchError> status_error(NTSTATUS status) { return fail(LaunchError::os(static_cast<std::uint32_t>(status))); }

// NTSTATUS is signed: success and informational codes are non-negative, while warnings and errors
// are negative.
bool succeeded(NTSTATUS status) { return status >= 0; }

}  // namespace

struct Sha256::Handles {
    HashAlgorithm algorithm;
    HashHandle hash;
};

Sha256::Sha256(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;
// The hash object must go before the provider that made it.
Sha256::~Sha256() {
    // handles_ is null in a moved-from object, so the check keeps its destructor from touching
    // anything.
    if (handles_) handles_->hash.reset();
}

Result<Sha256> Sha256::create() {
    auto dll = bcrypt();
    if (!dll) return pass(dll);
    const BCryptFunctions& api = **dll;
    auto handles = std::make_unique<Handles>();
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    NTSTATUS status = api.BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (!succeeded(status)) return status_error(status);
    handles->algorithm.reset(algorithm);
    BCRYPT_HASH_HANDLE hash = nullptr;
    // With no object buffer CNG allocates the hash state itself.
    status = api.BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
    if (!succeeded(status)) return status_error(status);
    handles->hash.reset(hash);
    return Sha256(std::move(handles));
}

Result<void> Sha256::update(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        // BCryptHashData takes a ULONG length, so a larger span is fed in pieces of at most
        // ULONG's maximum. An empty span makes no call.
        const ULONG piece = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), std::numeric_limits<ULONG>::max()));
        auto* data = reinterpret_cast<PUCHAR>(const_cast<std::byte*>(bytes.data()));
        // Every Sha256 comes from create, which loaded bcrypt before any hash could exist.
        const NTSTATUS status = loaded<BCryptFunctions>().BCryptHashData(handles_->hash.get(), data, piece, 0);
        if (!succeeded(status)) return status_error(status);
        bytes = bytes.subspan(piece);
    }
    return {};
}

Result<std::string> Sha256::finish_hex() {
    std::array<UCHAR, 32> digest{};
    const NTSTATUS status =
        loaded<BCryptFunctions>().BCryptFinishHash(handles_->hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0);
    if (!succeeded(status)) return status_error(status);
    return hex_lower(digest);
}

}  // namespace vm::platform
