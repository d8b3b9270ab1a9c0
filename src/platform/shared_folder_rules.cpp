#include "platform/shared_folder_rules.h"

namespace vm::platform {
namespace {

// The descriptor's control bits that matter here.
constexpr std::uint16_t kDaclPresent = 0x0004;
constexpr std::uint16_t kSelfRelative = 0x8000;

// SIDs that stand for someone else in each file that they apply to.
constexpr std::string_view kCreatorOwnerSid = "S-1-3-0";
constexpr std::string_view kOwnerRightsSid = "S-1-3-4";

// Little-endian fields of a byte range; a read past its end fails.
class Bytes {
public:
    explicit Bytes(std::span<const std::byte> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    bool u8(std::size_t at, std::uint8_t& value) const { return number(at, 1, value); }
    bool u16(std::size_t at, std::uint16_t& value) const { return number(at, 2, value); }
    bool u32(std::size_t at, std::uint32_t& value) const { return number(at, 4, value); }
    // The bytes from `at` to the end; empty when `at` lies beyond it.
    std::span<const std::byte> from(std::size_t at) const { return at <= bytes_.size() ? bytes_.subspan(at) : std::span<const std::byte>(); }
    std::span<const std::byte> range(std::size_t at, std::size_t count) const {
        if (at > bytes_.size() || count > bytes_.size() - at) return {};
        return bytes_.subspan(at, count);
    }

private:
    template <class T>
    bool number(std::size_t at, std::size_t width, T& value) const {
        if (at > bytes_.size() || width > bytes_.size() - at) return false;
        value = 0;
        for (std::size_t i = 0; i < width; ++i) value |= static_cast<T>(static_cast<T>(bytes_[at + i]) << (8 * i));
        return true;
    }

    std::span<const std::byte> bytes_;
};

// An entry's kind by its type byte. Allow kinds: plain, compound, object, callback, callback
// object; deny kinds: plain, object, callback, callback object.
EntryKind kind_of(std::uint8_t type) {
    switch (type) {
    case 0x00: case 0x04: case 0x05: case 0x09: case 0x0B: return EntryKind::allow;
    case 0x01: case 0x06: case 0x0A: case 0x0C: return EntryKind::deny;
    default: return EntryKind::other;
    }
}

// Where the SID of an allow or deny entry starts, from the entry's start; nothing when the
// entry names no single account (a compound entry names a server and a client).
std::optional<std::size_t> sid_offset(std::uint8_t type, const Bytes& entry) {
    switch (type) {
    case 0x00: case 0x01: case 0x09: case 0x0A:
        return 8;
    case 0x05: case 0x06: case 0x0B: case 0x0C: {
        // Object entries: flags, then the GUIDs that the flags announce.
        std::uint32_t flags = 0;
        if (!entry.u32(8, flags)) return std::nullopt;
        return std::size_t{12} + ((flags & 1) != 0 ? 16 : 0) + ((flags & 2) != 0 ? 16 : 0);
    }
    default:
        return std::nullopt;
    }
}

std::optional<std::vector<AccessEntry>> read_access_list(const Bytes& descriptor, std::size_t at) {
    std::uint8_t revision = 0;
    std::uint16_t size = 0, count = 0;
    if (!descriptor.u8(at, revision) || !descriptor.u16(at + 2, size) || !descriptor.u16(at + 4, count)) return std::nullopt;
    if (revision < 2 || revision > 4 || size < 8) return std::nullopt;
    const Bytes list(descriptor.range(at, size));
    if (list.size() != size) return std::nullopt;
    std::vector<AccessEntry> entries;
    std::size_t offset = 8;
    for (std::uint16_t i = 0; i < count; ++i) {
        std::uint8_t type = 0, flags = 0;
        std::uint16_t entry_size = 0;
        if (!list.u8(offset, type) || !list.u8(offset + 1, flags) || !list.u16(offset + 2, entry_size)) return std::nullopt;
        const Bytes entry(list.range(offset, entry_size));
        if (entry_size < 4 || entry.size() != entry_size) return std::nullopt;
        AccessEntry read{kind_of(type), flags, 0, {}};
        if (read.kind != EntryKind::other) {
            if (!entry.u32(4, read.mask)) return std::nullopt;
            if (const auto sid_at = sid_offset(type, entry)) {
                auto sid = sid_text(entry.from(*sid_at));
                if (!sid) return std::nullopt;
                read.sid = std::move(*sid);
            } else if (type != 0x04) {
                return std::nullopt;
            }
        }
        entries.push_back(std::move(read));
        offset += entry_size;
    }
    return entries;
}

}  // namespace

std::optional<std::string> sid_text(std::span<const std::byte> sid) {
    const Bytes bytes(sid);
    std::uint8_t revision = 0, count = 0;
    if (!bytes.u8(0, revision) || !bytes.u8(1, count) || revision != 1 || count > 15) return std::nullopt;
    if (bytes.size() < 8 + std::size_t{count} * 4) return std::nullopt;
    // The identifier authority is six bytes, most significant first.
    std::uint64_t authority = 0;
    for (std::size_t i = 2; i < 8; ++i) authority = (authority << 8) | static_cast<std::uint64_t>(sid[i]);
    std::string text = "S-1-";
    if (authority >> 32 != 0) {
        constexpr char kHex[] = "0123456789ABCDEF";
        text += "0x";
        for (int shift = 44; shift >= 0; shift -= 4) text += kHex[(authority >> shift) & 0xF];
    } else {
        text += std::to_string(authority);
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t sub = 0;
        bytes.u32(8 + 4 * i, sub);
        text += '-';
        text += std::to_string(sub);
    }
    return text;
}

std::optional<FolderSecurity> read_security_descriptor(std::span<const std::byte> descriptor) {
    const Bytes bytes(descriptor);
    std::uint8_t revision = 0;
    std::uint16_t control = 0;
    std::uint32_t owner_at = 0, dacl_at = 0;
    if (!bytes.u8(0, revision) || !bytes.u16(2, control) || !bytes.u32(4, owner_at) || !bytes.u32(16, dacl_at)) return std::nullopt;
    if (revision != 1 || (control & kSelfRelative) == 0) return std::nullopt;
    FolderSecurity security;
    if (owner_at != 0) {
        auto owner = sid_text(bytes.from(owner_at));
        if (!owner) return std::nullopt;
        security.owner = std::move(*owner);
    }
    if ((control & kDaclPresent) != 0 && dacl_at != 0) {
        security.access = read_access_list(bytes, dacl_at);
        if (!security.access) return std::nullopt;
    }
    return security;
}

bool only_trusted_may_change(const FolderSecurity& folder, std::string_view current_user) {
    if (current_user.empty()) return false;
    const auto trusted = [current_user](std::string_view sid) {
        return sid == current_user || sid == kSystemSid || sid == kAdministratorsSid;
    };
    if (!trusted(folder.owner) || !folder.access) return false;
    for (const AccessEntry& entry : *folder.access) {
        if (entry.kind != EntryKind::allow || (entry.mask & kChangeRights) == 0) continue;
        // Inherit-only without an inheritance target applies to nothing at all.
        if ((entry.flags & kInheritOnly) != 0 && (entry.flags & (kObjectInherit | kContainerInherit)) == 0) continue;
        if (trusted(entry.sid) || entry.sid == kCreatorOwnerSid || entry.sid == kOwnerRightsSid) continue;
        return false;
    }
    return true;
}

}  // namespace vm::platform
