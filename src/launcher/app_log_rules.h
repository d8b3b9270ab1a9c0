// The decisions of the windowless app's log: its files and their rotation, the launcher's
// own lines in it, how the app's two streams become whole lines, the end of its standard
// error, and what a run that failed tells the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

// DataDir\logs\app.log holds the run under way, app.1.log the one before (or the part of a
// long run before), and so on: whatever an app writes, for however long, the folder holds
// at most files x file_bytes.
struct LogLimits {
    std::uint32_t files = 5;
    std::uint64_t file_bytes = 4u << 20;
};

// "app.log" for the newest file, "app.<age>.log" for those before it.
std::wstring log_file_name(std::uint32_t age);

// Whether a log of `size` bytes is rotated before `incoming` more go into it: when they
// would take it beyond its bound. An empty log takes what comes.
bool log_needs_rotation(std::uint64_t size, std::size_t incoming, const LogLimits& limits);

// The launcher's lines in the log, each a line of its own under the message prefix: a run
// begins (the time, then the interpreter and its arguments as the child's command line has
// them), goes on in a new file, ends with its exit code, or could not be started.
std::string log_header(std::string_view time, std::string_view command_line);
std::string log_continued(std::string_view time, std::string_view command_line);
std::string log_exit(std::string_view time, std::uint32_t exit_code);
std::string log_failure(std::string_view time, std::string_view rendered_chain);

// One stream of the app's output cut into whole lines, so that the lines of its standard
// output and error never mix within a line in the log.
class LineJoiner {
public:
    // What is ready once `more` has come: everything up to its last line feed, or all of it
    // when a line grows beyond kLongestLine without one.
    std::string take(std::string_view more);
    // What is left at the end, closed with a line feed.
    std::string rest();

    static constexpr std::size_t kLongestLine = 64 * 1024;

private:
    std::string pending_;
};

// The end of the app's standard error: whether anything came in this run, and its last
// lines, each kept up to kKeptBytes.
class ErrorTail {
public:
    static constexpr std::size_t kLines = 20;
    static constexpr std::size_t kKeptBytes = 4096;

    void add(std::string_view bytes);
    bool any() const { return any_; }
    // The last kLines lines, without line ends, those empty at the end left out.
    std::vector<std::string> lines() const;

private:
    void keep(std::string line);
    std::deque<std::string> lines_;
    std::string partial_;
    bool any_ = false;
};

// A line cut short to its whole characters: a UTF-8 sequence begun but not ended at the end
// of `text` is left out.
std::string_view whole_characters(std::string_view text);

// A windowless run failed when the app ended with a non-zero code after writing to its
// standard error: an app that ends non-zero without a word may mean it.
bool run_failed(std::uint32_t exit_code, bool wrote_errors);

// What a failed run tells the user, in a box or on the console: a heading with the exit
// code, the last lines of standard error (UTF-8) cut to fit, the log's path.
struct FailedRunNotice {
    std::string heading;
    std::vector<std::string> lines;
    std::string log_line;
};
inline constexpr std::size_t kShownLineLength = 150;  // characters of a line of the tail
FailedRunNotice failed_run_notice(std::uint32_t exit_code, const std::vector<std::string>& tail, std::string_view log_path);

// The notice as the text of a message box, and as lines on standard error.
std::string notice_box_text(const FailedRunNotice& notice);
std::string notice_console_text(const FailedRunNotice& notice);

}  // namespace vm
