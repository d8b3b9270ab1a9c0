// A child's standard output and error, or its standard error alone, read back by the launcher
// while it waits for the child: a pipe a stream whose write end the child gets, read by the
// waiting thread itself.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "base/error.h"

namespace vm::platform {

enum class ChildStream { output, error };

// Which of the child's streams are read.
enum class ChildStreams { error, output_and_error };

class ChildOutput {
public:
    // Called with each piece that arrives, in the order the pieces arrive, on the thread
    // that waits for the child.
    using Sink = std::function<void(ChildStream, std::string_view)>;

    // The pipes of `streams`; the OS error when they cannot be made.
    static Result<ChildOutput> open(Sink sink, ChildStreams streams = ChildStreams::output_and_error);

    ChildOutput(ChildOutput&&) noexcept;
    ChildOutput& operator=(ChildOutput&&) noexcept;
    ChildOutput(const ChildOutput&) = delete;
    ChildOutput& operator=(const ChildOutput&) = delete;
    ~ChildOutput();

    // The write ends, for the child's standard output and standard error; nothing for a
    // stream that is not read.
    void* output_end() const;
    void* error_end() const;

    // Once the child has been started with copies of the write ends: hands what it writes to
    // the sink until it has ended and everything it wrote has been handed on. A process that
    // inherited the pipes from the child and still holds them open is waited for only a
    // moment; what it writes later is not read. The OS error when the wait fails.
    Result<void> wait_for(void* process);

private:
    struct State;
    explicit ChildOutput(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vm::platform
