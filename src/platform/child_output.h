// A child's standard output and error read back by the launcher while the child runs: two
// pipes whose write ends the child gets, read on a thread of their own.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "base/error.h"

namespace vm::platform {

enum class ChildStream { output, error };

class ChildOutput {
public:
    // Called on the reading thread with each piece that arrives, in the order the pieces
    // arrive; never again once finish() has returned.
    using Sink = std::function<void(ChildStream, std::string_view)>;

    // The pipes and the thread that reads them; the OS error when either cannot be made.
    static Result<ChildOutput> start(Sink sink);

    ChildOutput(ChildOutput&&) noexcept;
    ChildOutput& operator=(ChildOutput&&) noexcept;
    ChildOutput(const ChildOutput&) = delete;
    ChildOutput& operator=(const ChildOutput&) = delete;
    ~ChildOutput();  // finishes

    // The write ends, for the child's standard output and standard error.
    void* output_end() const;
    void* error_end() const;

    // Once the child has ended: hands everything it wrote to the sink and stops the thread.
    // A process that inherited the pipes from the child and still holds them open is
    // waited for only a moment; what it writes later is not read.
    void finish();

private:
    struct State;
    explicit ChildOutput(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vm::platform
