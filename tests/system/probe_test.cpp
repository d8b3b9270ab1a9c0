// probe_networks with real threads and real sockets against loopback listeners of this
// process. Ports are the system's free ones, so these cases never collide with others.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "mirrors/probe.h"
#include "support/loopback.h"

namespace vm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::array<ProbeTarget, 2> targets(std::uint16_t domestic, std::uint16_t international, const char* host = "localhost") {
    return {ProbeTarget{Edition::Domestic, host, std::to_string(domestic)},
            ProbeTarget{Edition::International, host, std::to_string(international)}};
}

struct Timed {
    ProbeOutcome outcome;
    Clock::duration took;
};

Timed probe(const std::array<ProbeTarget, 2>& t, std::chrono::milliseconds deadline, std::chrono::milliseconds connect_timeout) {
    const auto start = Clock::now();
    const ProbeOutcome outcome = probe_networks(t, deadline, connect_timeout);
    return {outcome, Clock::now() - start};
}

// Answers come back long before a generous deadline: the caller does not wait for it.
TEST(Probe, ReturnsAsSoonAsBothAnswered) {
    struct Case {
        bool domestic_listens, international_listens;
    };
    for (const Case c : {Case{true, true}, Case{false, false}, Case{true, false}, Case{false, true}}) {
        test::Listener domestic, international;
        ASSERT_TRUE(domestic.ok() && international.ok());
        const std::uint16_t d = c.domestic_listens ? domestic.port() : test::closed_port();
        const std::uint16_t i = c.international_listens ? international.port() : test::closed_port();
        const auto run = probe(targets(d, i), 20s, 3s);
        EXPECT_EQ(run.outcome.domestic_reachable, c.domestic_listens);
        EXPECT_EQ(run.outcome.international_reachable, c.international_listens);
        EXPECT_LT(run.took, 5s);
    }
}

TEST(Probe, SilentDropCountsAsUnreachable) {
    test::Listener domestic(0, 1), international(0, 1);
    ASSERT_TRUE(domestic.ok() && international.ok());
    domestic.fill_backlog();
    international.fill_backlog();
    // The caller's deadline ends the wait although the connects are still pending...
    const auto cut = probe(targets(domestic.port(), international.port()), 500ms, 3s);
    EXPECT_FALSE(cut.outcome.domestic_reachable);
    EXPECT_FALSE(cut.outcome.international_reachable);
    EXPECT_GE(cut.took, 450ms);
    EXPECT_LT(cut.took, 2500ms);
    // ... and a connect timeout shorter than the deadline makes both threads report early.
    const auto timed_out = probe(targets(domestic.port(), international.port()), 20s, 300ms);
    EXPECT_FALSE(timed_out.outcome.domestic_reachable);
    EXPECT_FALSE(timed_out.outcome.international_reachable);
    EXPECT_LT(timed_out.took, 5s);
}

TEST(Probe, IPv6OnlyHostIsTriedOverIPv6) {
    test::Listener v6(0, SOMAXCONN, AF_INET6);
    if (!v6.ok()) GTEST_SKIP() << "no IPv6 loopback here";
    const auto run = probe(targets(test::closed_port(), v6.port(), "::1"), 20s, 3s);
    EXPECT_TRUE(run.outcome.international_reachable);
    EXPECT_FALSE(run.outcome.domestic_reachable);
}

TEST(Probe, UnresolvableHostIsUnreachable) {
    test::Listener listening;
    ASSERT_TRUE(listening.ok());
    auto one = targets(listening.port(), listening.port());
    one[0].host = "no such host!";  // not a name any resolver accepts
    const auto run = probe(one, 20s, 3s);
    EXPECT_FALSE(run.outcome.domestic_reachable);
    EXPECT_TRUE(run.outcome.international_reachable);

    // Both fail at once: the caller returns when both have reported, not at the deadline.
    const auto neither = probe(targets(listening.port(), listening.port(), "no such host!"), 20s, 3s);
    EXPECT_FALSE(neither.outcome.domestic_reachable);
    EXPECT_FALSE(neither.outcome.international_reachable);
    EXPECT_LT(neither.took, 5s);
}

}  // namespace
}  // namespace vm
