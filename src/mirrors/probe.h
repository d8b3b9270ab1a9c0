// The live reachability probe: one TCP handshake to each edition's package index, both at
// once, within one deadline.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include "mirrors/edition.h"
#include "mirrors/probe_channel.h"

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

// Probes both targets on detached threads; returns when both have reported or the deadline
// (counted from when both threads were started) has passed. Never fails.
ProbeOutcome probe_networks(const std::array<ProbeTarget, 2>& targets = default_probe_targets(),
                            std::chrono::milliseconds deadline = kProbeDeadline,
                            std::chrono::milliseconds connect_timeout = kConnectTimeout);

// One target, on its own thread: delivers reachable when a handshake with any of its
// addresses completes within the connect timeout.
void probe_endpoint(const ProbeTarget& target, std::chrono::milliseconds connect_timeout, ProbeChannel::Sender sender);

}  // namespace vm
