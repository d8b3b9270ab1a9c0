// A reader of the system's security descriptor text (SDDL), as far as the tests of the shared
// folder's ownership decision need it: owner, access list with its entries, the SID aliases
// and right codes in use. And the self-relative binary form of such a descriptor, for the
// tests of the descriptor's reader. Test code: it throws on what it does not know.
#pragma once

#include <cstddef>
#include <ostream>
#include <string_view>
#include <vector>

#include "platform/shared_folder_rules.h"

namespace vm::test {

platform::FolderSecurity read_sddl(std::string_view sddl);

// Plain allow and deny entries as type 0 and 1, other entries as audit entries (type 2).
std::vector<std::byte> descriptor_bytes(const platform::FolderSecurity& security);

// A SID's binary form from its text form ("S-1-5-32-544").
std::vector<std::byte> sid_bytes(std::string_view text);

}  // namespace vm::test

namespace vm::platform {
// How the tests show a descriptor's reading: "O:<owner> D:[allow 0x1f01ff OICI S-1-5-18, ...]".
void PrintTo(const FolderSecurity& security, std::ostream* out);
}  // namespace vm::platform
