// The live reachability probe: one TCP handshake to each edition's package index, both at
// once, within one deadline.
#pragma once

#include <array>
#include <chrono>

#include "mirrors/probe_channel.h"
#include "mirrors/probe_rules.h"

namespace vm {

// Probes both targets on detached threads; returns when both have reported or the deadline
// (counted from when both threads were started) has passed. Never fails.
ProbeOutcome probe_networks(const std::array<ProbeTarget, 2>& targets = default_probe_targets(),
                            std::chrono::milliseconds deadline = kProbeDeadline,
                            std::chrono::milliseconds connect_timeout = kConnectTimeout);

}  // namespace vm
