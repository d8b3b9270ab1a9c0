// How long probe_networks blocks its caller, with the production deadline and connect
// timeout, when both endpoints refuse, both answer, and both silently drop (a loopback
// listener whose accept backlog is full). Run by scripts/bench-probe.sh; not a test.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mirrors/probe.h"
#include "support/loopback.h"

namespace {

using Clock = std::chrono::steady_clock;

void measure(const char* name, std::uint16_t domestic, std::uint16_t international, int runs) {
    const std::array<vm::ProbeTarget, 2> targets{vm::ProbeTarget{vm::Edition::Domestic, "localhost", std::to_string(domestic)},
                                                 vm::ProbeTarget{vm::Edition::International, "localhost", std::to_string(international)}};
    std::vector<double> ms;
    vm::ProbeOutcome outcome;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        outcome = vm::probe_networks(targets);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-8s runs=%d min=%.1f ms median=%.1f ms max=%.1f ms (domestic %s, international %s)\n", name, runs, ms.front(),
                ms[ms.size() / 2], ms.back(), outcome.domestic_reachable ? "reachable" : "unreachable",
                outcome.international_reachable ? "reachable" : "unreachable");
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    measure("refuse", vm::test::closed_port(), vm::test::closed_port(), runs);
    {
        const vm::test::Listener domestic, international;
        measure("answer", domestic.port(), international.port(), runs);
    }
    {
        vm::test::Listener domestic(0, 1), international(0, 1);
        domestic.fill_backlog();
        international.fill_backlog();
        measure("drop", domestic.port(), international.port(), std::max(1, runs / 5));
    }
    return 0;
}
