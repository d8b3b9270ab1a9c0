#include "mirrors/probe.h"

#include <memory>
#include <utility>

#include "platform/net.h"

namespace vm {
namespace {

// One target, on its own thread: delivers reachable when a handshake with any of its
// addresses completes within the connect timeout.
void probe_endpoint(const ProbeTarget& target, std::chrono::milliseconds connect_timeout, ProbeChannel::Sender sender) {
    const bool reachable = platform::tcp_handshake(target.host, target.port, connect_timeout);
    sender.send({target.edition, reachable});
}

}  // namespace

ProbeOutcome probe_networks(const std::array<ProbeTarget, 2>& targets, std::chrono::milliseconds deadline,
                            std::chrono::milliseconds connect_timeout) {
    // Shared with the threads: one still connecting after the deadline delivers into a
    // channel that nobody reads any more, never into freed memory.
    const auto channel = std::make_shared<ProbeChannel>();
    for (const ProbeTarget& target : targets) {
        // A thread that cannot be started drops its sender with the task, so its target
        // simply never reports: unreachable.
        platform::start_detached_thread(
            [target, connect_timeout, sender = ProbeChannel::Sender(channel)]() mutable {
                probe_endpoint(target, connect_timeout, std::move(sender));
            });
    }
    const auto outcome = collect_probe_results(*channel, ProbeChannel::Clock::now() + deadline);
    channel->close_receiver();
    return outcome;
}

}  // namespace vm
