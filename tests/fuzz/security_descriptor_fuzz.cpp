// The reader of a folder's security descriptor on arbitrary bytes, as they are and laid over
// valid descriptors of the decision's table (so that the fields behind the header are
// reached): never out of bounds, the decision runs on whatever it accepts, and what it
// accepts reads back the same from its own binary form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/shared_folder_rules.h"
#include "unit/sddl_reader.h"
#include "unit/shared_folder_cases.h"

namespace {

void check(std::span<const std::byte> bytes) {
    const auto read = vm::platform::read_security_descriptor(bytes);
    if (!read) return;
    (void)vm::platform::only_trusted_may_change(*read, vm::test::kUser);
    // Entries that name no single account are written back with a SID of their own; and a
    // list too long for its size field cannot be written back.
    if (read->access && read->access->size() > 800) return;
    if (read->access) {
        for (const auto& entry : *read->access) {
            if (entry.sid.empty() && entry.kind != vm::platform::EntryKind::other) return;
        }
    }
    if (vm::platform::read_security_descriptor(vm::test::descriptor_bytes(*read)) != read) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    check(bytes);
    static const std::vector<std::vector<std::byte>> seeds = [] {
        std::vector<std::vector<std::byte>> all;
        for (const auto& c : vm::test::kSharedFolderCases) {
            all.push_back(vm::test::descriptor_bytes(vm::test::read_sddl(vm::test::with_user(c.sddl))));
        }
        return all;
    }();
    if (size < 2) return 0;
    std::vector<std::byte> laid = seeds[data[0] % seeds.size()];
    const std::size_t at = data[1] % laid.size();
    for (std::size_t i = 2; i < size && at + i - 2 < laid.size(); ++i) laid[at + i - 2] = bytes[i];
    check(laid);
    return 0;
}
