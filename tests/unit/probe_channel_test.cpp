// The probe's channel with real threads: early return, deadline, closed channel, late
// delivery after the receiver has gone.
#include <gtest/gtest.h>

#include <thread>

#include "mirrors/probe_channel.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using Clock = ProbeChannel::Clock;

// collect_probe_results stops once both editions have reported, the deadline passes, or every
// Sender is gone. Both report within about 20 ms, so it must return long before the 10 s deadline,
// although the second thread keeps its Sender alive for 2 s.
TEST(ProbeChannel, ReturnsAsSoonAsBothHaveReported) {
    auto channel = std::make_shared<ProbeChannel>();
    std::thread([s = ProbeChannel::Sender(channel)]() mutable { s.send({Edition::International, true}); }).detach();
    std::thread([s = ProbeChannel::Sender(channel)]() mutable {
        std::this_thread::sleep_for(20ms);
        s.send({Edition::Domestic, false});
        // The sender stays alive: the caller must not wait for it to go.
        std::this_thread::sleep_for(2s);
    }).detach();
    const auto start = Clock::now();
    const auto outcome = collect_probe_results(*channel, start + 10s);
    EXPECT_LT(Clock::now() - start, 1500ms);
    EXPECT_FALSE(outcome.domestic_reachable);
    EXPECT_TRUE(outcome.international_reachable);
    // Closing the receiving side makes later sends from the still-sleeping thread return false, as
    // the deadline test checks.
    channel->close_receiver();
}

// A Sender that is destroyed without sending still counts as gone. Once both are gone the wait
// ends with only the domestic result.
TEST(ProbeChannel, AllSendersGoneWithoutResultsEndsTheWait) {
    auto channel = std::make_shared<ProbeChannel>();
    std::thread([s = ProbeChannel::Sender(channel)] { std::this_thread::sleep_for(10ms); }).detach();
    std::thread([s = ProbeChannel::Sender(channel)]() mutable { s.send({Edition::Domestic, true}); }).detach();
    const auto start = Clock::now();
    const auto outcome = collect_probe_results(*channel, start + 10s);
    EXPECT_LT(Clock::now() - start, 1500ms);
    EXPECT_TRUE(outcome.domestic_reachable);
    EXPECT_FALSE(outcome.international_reachable);
}

TEST(ProbeChannel, DeadlineLeavesMissingResultsUnreachableAndLateSendsAreDropped) {
    auto channel = std::make_shared<ProbeChannel>();
    // queued starts true, so only a send that returns false can make the final check pass.
    std::atomic<bool> sent{false}, queued{true};
    std::thread late([&sent, &queued, s = ProbeChannel::Sender(channel)]() mutable {
        std::this_thread::sleep_for(400ms);
        queued = s.send({Edition::International, true});
        sent = true;
    });
    {
        ProbeChannel::Sender quick(channel);
        quick.send({Edition::Domestic, true});
    }
    const auto start = Clock::now();
    // The late thread sends at 400 ms, well past the 100 ms deadline. Since its Sender is still
    // alive, the wait lasts until the deadline and international stays unreachable.
    const auto outcome = collect_probe_results(*channel, start + 100ms);
    EXPECT_GE(Clock::now() - start, 100ms);
    EXPECT_TRUE(outcome.domestic_reachable);
    EXPECT_FALSE(outcome.international_reachable);
    channel->close_receiver();
    late.join();
    EXPECT_TRUE(sent);
    EXPECT_FALSE(queued);
    // Nothing of the late send is left to read.
    EXPECT_FALSE(channel->receive_until(Clock::now() + 10ms).has_value());
}

TEST(ProbeChannel, PassedDeadlineReadsNothing) {
    auto channel = std::make_shared<ProbeChannel>();
    ProbeChannel::Sender sender(channel);
    sender.send({Edition::Domestic, true});
    // With the deadline already past, even a result already queued is not read.
    const auto outcome = collect_probe_results(*channel, Clock::now() - 1ms);
    EXPECT_FALSE(outcome.domestic_reachable);
}

}  // namespace
}  // namespace vm
