// Whether a shared folder that already exists may be used: one that another account made, or
// one that other accounts may change, can hold what they planted for every user who installs
// from it. Pure: the owner and access list of the folder's security descriptor, read from its
// self-relative form as the system hands it out, and the decision over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vm::platform {

inline constexpr std::string_view kSystemSid = "S-1-5-18";
inline constexpr std::string_view kAdministratorsSid = "S-1-5-32-544";

// What an entry of an access list does. Entries of the kinds that a system's access check
// does not grant or deny with (audit and label entries, unknown kinds) are "other".
enum class EntryKind { allow, deny, other };

// The inheritance flags of an entry.
inline constexpr std::uint8_t kObjectInherit = 0x01;
inline constexpr std::uint8_t kContainerInherit = 0x02;
inline constexpr std::uint8_t kNoPropagateInherit = 0x04;
inline constexpr std::uint8_t kInheritOnly = 0x08;
inline constexpr std::uint8_t kInherited = 0x10;

struct AccessEntry {
    EntryKind kind = EntryKind::other;
    std::uint8_t flags = 0;
    std::uint32_t mask = 0;  // as stored: generic rights are not mapped
    std::string sid;         // "S-1-5-32-545"; empty for an entry that names no single account
    bool operator==(const AccessEntry&) const = default;
};

struct FolderSecurity {
    std::string owner;  // empty: the descriptor names none
    // Nothing: no access list at all, which lets everyone do everything.
    std::optional<std::vector<AccessEntry>> access;
    bool operator==(const FolderSecurity&) const = default;
};

// The text form of a SID in its binary form, as the system writes it ("S-1-5-21-..."; an
// identifier authority of 2^32 or more in hexadecimal); nothing when the bytes are no SID.
// Bytes after the SID are ignored.
std::optional<std::string> sid_text(std::span<const std::byte> sid);

// The owner and access list of a self-relative security descriptor; nothing when it is
// malformed, not self-relative, or holds an allow or deny entry whose account cannot be read.
std::optional<FolderSecurity> read_security_descriptor(std::span<const std::byte> descriptor);

// The rights that let an account change a folder or what it holds: the specific rights that
// generic write stands for on files (write and append data, which on a folder create files
// and folders, write extended attributes, write attributes), deleting what is inside or the
// folder itself, changing its access list or owner, and the generic rights that hold any of
// them.
inline constexpr std::uint32_t kChangeRights =
    0x0002 | 0x0004 | 0x0010 | 0x0100 |  // FILE_WRITE_DATA, FILE_APPEND_DATA, FILE_WRITE_EA, FILE_WRITE_ATTRIBUTES
    0x0040 | 0x00010000 |                // FILE_DELETE_CHILD, DELETE
    0x00040000 | 0x00080000 |            // WRITE_DAC, WRITE_OWNER
    0x10000000 | 0x40000000;             // GENERIC_ALL, GENERIC_WRITE

// Whether nobody but `current_user` (a SID's text form), SYSTEM and the Administrators may
// change the folder or what is created in it: one of them owns it, and no entry that allows
// change rights names anyone else. Entries that apply to what is created inside count as well
// as those that apply to the folder itself. Deny entries are not counted on: whether one
// covers an account that an allow entry lets in depends on group memberships that the
// descriptor does not show. CREATOR OWNER and OWNER RIGHTS stand for whoever creates or owns
// a file in there, who can only be one of the three as long as no one else may create or take
// over anything; CREATOR GROUP stands for the creator's primary group, which holds others.
bool only_trusted_may_change(const FolderSecurity& folder, std::string_view current_user);

}  // namespace vm::platform
