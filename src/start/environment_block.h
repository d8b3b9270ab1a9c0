// The environment handed to a child: the launcher's own variables with changes applied.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

struct EnvChange {
    std::wstring name;
    std::wstring value;
};

// `current` holds "NAME=VALUE" entries as the OS lists them. The variables named in
// `removals` are dropped first; then changes apply in order and replace a variable whose name
// matches without regard to case (a later change wins). The result is sorted by name without
// regard to case, as Windows expects, each entry ended by a NUL and the block by one more NUL.
std::wstring build_environment_block(std::span<const std::wstring> current, std::span<const EnvChange> changes,
                                     std::span<const std::wstring> removals = {});

// Whether a "NAME=VALUE" entry as the OS lists it sets the variable `name`, the names compared
// as Windows compares them (ASCII letters without regard to case).
bool sets_variable(std::wstring_view entry, std::wstring_view name);

// The name of a "NAME=VALUE" entry as the OS lists it (the hidden per-drive entries, such
// as "=C:=C:\dir", begin with their "=").
std::wstring_view variable_name(std::wstring_view entry);

}  // namespace vm
