// When a folder listing stops: entries it cannot report are stepped over, a listing that
// fails without end still ends. Scripted sequences stand for what the OS answers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/listing_rules.h"

namespace vm::platform {
namespace {

struct Outcome {
    int entries = 0;   // entries kept
    int requests = 0;  // requests made after the first entry
};

// Runs a listing as the file-system layer does: the first entry is in hand, then the next
// is asked for until the rule says stop. `answer(n)` is the n-th answer (0-based).
Outcome run(const std::function<ListingStep(int)>& answer) {
    Outcome out;
    ListingFailures failures;
    ListingStep step = ListingStep::entry;
    do {
        if (step == ListingStep::entry) ++out.entries;
        step = answer(out.requests++);
        // Far beyond any bound: a rule that never stops shows as this many requests.
        if (out.requests > 1'000'000) break;
    } while (failures.go_on_after(step));
    return out;
}

TEST(ListingRules, FailedEntriesAreSkippedAndTheRestIsKept) {
    struct Case {
        std::string what;
        std::string script;  // e = entry, f = failed, then the end
        int entries;
    };
    const Case kCases[] = {
        {"no failure", "eee", 4},
        {"one failure in the middle", "efee", 4},
        {"a run just short of the bound", "e" + std::string(ListingFailures::kInARow - 1, 'f') + "ee", 4},
        {"failures right before the end", "ee" + std::string(10, 'f'), 3},
        {"runs apart, many in all", [] {
             std::string s;
             for (int i = 0; i < 30; ++i) s += std::string(ListingFailures::kInARow - 1, 'f') + "e";
             return s;
         }(), 31},
    };
    for (const auto& c : kCases) {
        const auto out = run([&](int n) {
            if (n >= static_cast<int>(c.script.size())) return ListingStep::end;
            return c.script[static_cast<std::size_t>(n)] == 'e' ? ListingStep::entry : ListingStep::failed;
        });
        EXPECT_EQ(out.entries, c.entries) << c.what;
        EXPECT_EQ(out.requests, static_cast<int>(c.script.size()) + 1) << c.what;
    }
}

TEST(ListingRules, AListingThatFailsWithoutEndStillEnds) {
    // Every request fails: the listing gives up after a run of failures.
    auto out = run([](int) { return ListingStep::failed; });
    EXPECT_EQ(out.entries, 1);
    EXPECT_EQ(out.requests, ListingFailures::kInARow);

    // Failures between endless entries: bounded by the failures in all.
    out = run([](int n) { return n % 2 == 0 ? ListingStep::failed : ListingStep::entry; });
    EXPECT_EQ(out.requests, 2 * ListingFailures::kInAll - 1);
    EXPECT_EQ(out.entries, ListingFailures::kInAll);
}

}  // namespace
}  // namespace vm::platform
