// The network edition of one start, chosen when it is first asked for. Without an offline
// folder every start asks at once, so that it prints its summary line as always. With one,
// a step asks only right before its first network attempt: a start that the folder serves,
// or that has nothing left to prepare, then never probes, prints no summary line and
// leaves the edition cache alone.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "start/edition_profile.h"
#include "start/preparation.h"

namespace vm {

class NetworkEdition {
public:
    using Choose = std::function<EditionProfiles()>;

    // `choose` runs at most once, when the profiles are first asked for.
    explicit NetworkEdition(Choose choose) : choose_(std::move(choose)) {}

    // The chosen edition's profile and the other's: chosen now if not yet.
    const EditionProfiles& profiles();

    // For a uv command that needs no network (the environment's creation): the chosen
    // edition's profile once there is one, else the default edition's, the one that
    // resolution falls back to when nothing decides.
    const EditionProfile& profile_without_network() const;

private:
    Choose choose_;
    std::optional<EditionProfiles> profiles_;
};

// The edition resolution of this start (settings, cache, proxy variables, probe, and the
// summary line), run when first needed.
NetworkEdition resolve_when_needed(const std::wstring& exe_dir, const std::wstring& data_dir, PreparationLock& preparation);

}  // namespace vm
