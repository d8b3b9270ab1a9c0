// The windowless app's output: its standard output and error go into a log in DataDir, one
// file per run, rotated and bounded, and the last lines of its standard error are kept, so
// that a run that fails says so where the user can see it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"
#include "start/command.h"

namespace vm {

class AppLog {
public:
    // Rotates the logs of earlier runs and opens this run's with its header; `command` gets
    // its standard output and error captured, so that the launcher, while it waits for the
    // app, reads them into the log. Nothing when the log or the pipes cannot be made:
    // `command` is left as it is (the null device) and a line on standard error says that
    // the output is not kept.
    static std::unique_ptr<AppLog> start(const std::wstring& data_dir, Command& command);

    ~AppLog();
    AppLog(const AppLog&) = delete;
    AppLog& operator=(const AppLog&) = delete;

    // Once the app has ended (all of its output read), or could not be started: the last
    // line of each stream that had no line end, and the closing line. A run that failed (run_failed) is told: in a message box when the
    // launcher has let go of its console, on standard error when it still has it.
    void end(const Result<std::uint32_t>& ended);

private:
    struct State;
    explicit AppLog(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vm
