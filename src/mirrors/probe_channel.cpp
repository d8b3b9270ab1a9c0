/*
 * Sends probe results from many threads to one receiver. Each Sender raises the shared sender
 * count when made and lowers it when destroyed; send queues a result only while the receiver is
 * open, and every change wakes the waiting receiver. collect_probe_results calls receive_until
 * until both editions have reported, the deadline passes or no sender is left. The caller then
 * closes the receiver, which clears the queue and drops any later send.
 */
#include "mirrors/probe_channel.h"

#include <utility>

namespace vm {

ProbeChannel::Sender::Sender(std::shared_ptr<ProbeChannel> channel) : channel_(std::move(channel)) {
    const std::lock_guard lock(channel_->mutex_);
    ++channel_->senders_;
}

ProbeChannel::Sender::~Sender() {
    // The defaulted move leaves the source with a null channel_, and only the moved-to Sender may
    // lower the count.
    if (!channel_) return;  // moved from
    {
        const std::lock_guard lock(channel_->mutex_);
        --channel_->senders_;
    }
    // Waking the receiver after the count falls lets it stop at once when senders_ reaches zero,
    // instead of sleeping until the deadline.
    channel_->changed_.notify_all();
}

bool ProbeChannel::Sender::send(ProbeResult result) {
    {
        const std::lock_guard lock(channel_->mutex_);
        if (!channel_->receiver_open_) return false;
        channel_->queue_.push_back(result);
    }
    channel_->changed_.notify_all();
    return true;
}

std::optional<ProbeResult> ProbeChannel::receive_until(Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [&] { return !queue_.empty() || senders_ == 0; });
    if (queue_.empty()) return std::nullopt;
    const ProbeResult result = queue_.front();
    queue_.pop_front();
    return result;
}

void ProbeChannel::close_receiver() {
    const std::lock_guard lock(mutex_);
    receiver_open_ = false;
    queue_.clear();
}

ProbeOutcome collect_probe_results(ProbeChannel& channel, ProbeChannel::Clock::time_point deadline) {
    std::optional<bool> domestic, international;
    while (!domestic || !international) {
        if (ProbeChannel::Clock::now() >= deadline) break;
        const auto result = channel.receive_until(deadline);
        if (!result) break;
        (result->edition == Edition::Domestic ? domestic : international) = result->reachable;
    }
    return {domestic.value_or(false), international.value_or(false)};
}

}  // namespace vm
