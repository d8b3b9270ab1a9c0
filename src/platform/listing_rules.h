// When a folder listing stops. The OS can fail a listing part way (a damaged entry, a share
// that drops): such an entry is skipped and the listing goes on with the next one, so the
// rest of the folder is not lost; a listing that fails without end still ends. Pure and
// header-only, so that the rule is tested on made-up sequences, which a real file system
// cannot be made to produce on demand.
#pragma once

namespace vm::platform {

// What one request for the next entry (or batch of entries) gave.
enum class ListingStep { entry, failed, end };

class ListingFailures {
public:
    // Enough to step over a run of damaged entries; few enough that a listing whose every
    // request fails (each perhaps after a network time-out) gives up soon.
    static constexpr int kInARow = 32;
    static constexpr int kInAll = 1024;

    // Whether to ask for the next entry after this step.
    bool go_on_after(ListingStep step) {
        if (step == ListingStep::end) return false;
        if (step == ListingStep::entry) {
            in_a_row_ = 0;
            return true;
        }
        ++in_a_row_;
        ++in_all_;
        return in_a_row_ < kInARow && in_all_ < kInAll;
    }

private:
    int in_a_row_ = 0;
    int in_all_ = 0;
};

}  // namespace vm::platform
