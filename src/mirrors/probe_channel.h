// The channel between the probe threads and the caller: many senders, one receiver,
// unbounded, with a receive deadline. It is shared (shared_ptr) because a probe thread may
// outlive the caller's wait and still deliver into it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "start/edition_profile.h"

namespace vm {

struct ProbeResult {
    Edition edition = Edition::Domestic;
    bool reachable = false;
};

class ProbeChannel {
public:
    using Clock = std::chrono::steady_clock;

    // One sending end; the channel counts it until it is dropped.
    class Sender {
    public:
        explicit Sender(std::shared_ptr<ProbeChannel> channel);
        Sender(Sender&& other) noexcept = default;
        Sender& operator=(Sender&&) = delete;
        Sender(const Sender&) = delete;
        Sender& operator=(const Sender&) = delete;
        ~Sender();
        // Whether the result was queued: it is dropped once the receiver has stopped listening.
        bool send(ProbeResult result);

    private:
        std::shared_ptr<ProbeChannel> channel_;
    };

    // The next result, or nothing when the deadline passed or every sender is gone.
    std::optional<ProbeResult> receive_until(Clock::time_point deadline);

    // The receiver stops listening; later sends are dropped.
    void close_receiver();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ProbeResult> queue_;
    int senders_ = 0;
    bool receiver_open_ = true;
};

// What the caller of the probe learns: each edition reachable only if its result arrived in
// time and said so.
struct ProbeOutcome {
    bool domestic_reachable = false;
    bool international_reachable = false;
};

// Receives until both editions have reported, the deadline has passed or every sender is
// gone; a missing result counts as unreachable.
ProbeOutcome collect_probe_results(ProbeChannel& channel, ProbeChannel::Clock::time_point deadline);

}  // namespace vm
