// What the reachability probe connects to, and how long it may take.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include "start/edition_profile.h"

namespace vm {

inline constexpr std::chrono::milliseconds kConnectTimeout{3000};
inline constexpr std::chrono::milliseconds kProbeDeadline{3000};

struct ProbeTarget {
    Edition edition = Edition::Domestic;
    std::string host;
    std::string port;
};

// The endpoint of a host setting: its own ":port" when it has one, else port 443. The host
// is the text before the last colon.
ProbeTarget probe_target(Edition edition, std::string_view host_setting);

// The domestic index, then the public index, as this launcher was built.
std::array<ProbeTarget, 2> default_probe_targets();

}  // namespace vm
