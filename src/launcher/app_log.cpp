#include "launcher/app_log.h"

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/product.h"
#include "base/text.h"
#include "launcher/app_log_rules.h"
#include "platform/child_output.h"
#include "platform/code_page.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/local_time.h"
#include "platform/message_box.h"
#include "platform/os_error.h"
#include "platform/paths.h"
#include "start/command_line.h"
#include "start/layout.h"
#include "start/output.h"

namespace vm {
namespace {

// The launcher's own lines go into the log in the code page the app writes in by default,
// so that a path in them reads the same as in the app's own lines (a traceback).
std::string in_log_encoding(const std::string& utf8) { return platform::to_system_code_page(utf8); }

// Shifts each log one age back (app.log to app.1.log, ...); the oldest is replaced. A log
// that cannot be moved (held by another program without sharing) stays where it is, and
// the run writes on after it.
void rotate(const std::wstring& folder, const LogLimits& limits) {
    for (std::uint32_t age = limits.files - 1; age > 0; --age) {
        (void)platform::rename_replace(join(folder, log_file_name(age - 1)), join(folder, log_file_name(age)));
    }
}

// The newest file of the log, rotated whenever it is full. `command_line` (in the log's
// encoding) opens each file that a run goes on in.
class LogFile {
public:
    static Result<LogFile> open(std::wstring folder, const LogLimits& limits, std::string command_line) {
        if (auto made = platform::create_directories(folder); !made) return pass(made, fill("无法创建日志目录 {}", {shown(folder)}));
        if (limits.files > 1) rotate(folder, limits);
        const std::wstring path = join(folder, log_file_name(0));
        auto file = platform::File::open_append(path);
        if (!file) return pass(file, fill("无法打开日志 {}", {shown(path)}));
        auto size = file->size();
        return LogFile(std::move(folder), limits, std::move(command_line), std::move(*file), size ? *size : 0);
    }

    std::wstring path() const { return join(folder_, log_file_name(0)); }

    // Where the run's output is now: app.log, or the older name that another run's rotation
    // gave it meanwhile (two starts of the app at once), in the folder as the launcher holds it.
    std::wstring current_path() const {
        if (auto final = file_.final_path()) {
            const std::size_t name = final->find_last_of(L'\\');
            if (name != std::wstring::npos) return join(folder_, final->substr(name + 1));
        }
        return path();
    }

    // What cannot be written is dropped: the app runs on whatever becomes of its log.
    // A log that cannot be opened again after its rotation takes nothing more.
    void write(std::string_view bytes) {
        if (bytes.empty() || lost_) return;
        if (log_needs_rotation(size_, bytes.size(), limits_) && limits_.files > 1) {
            (void)file_.close();
            rotate(folder_, limits_);
            auto next = platform::File::open_append(path());
            if (!next) {
                lost_ = true;
                return;
            }
            file_ = std::move(*next);
            auto size = file_.size();
            size_ = size ? *size : 0;
            put(log_continued(platform::local_time_text(), command_line_));
        }
        put(bytes);
    }

private:
    LogFile(std::wstring folder, const LogLimits& limits, std::string command_line, platform::File file, std::uint64_t size)
        : folder_(std::move(folder)), limits_(limits), command_line_(std::move(command_line)), file_(std::move(file)), size_(size) {}

    void put(std::string_view bytes) {
        if (file_.write(std::as_bytes(std::span(bytes.data(), bytes.size())))) size_ += bytes.size();
    }

    std::wstring folder_;
    LogLimits limits_;
    std::string command_line_;
    platform::File file_;
    std::uint64_t size_ = 0;
    bool lost_ = false;
};

// A line of the app's standard error as UTF-8: as it is when it is UTF-8, else read in the
// code page the app writes in by default.
std::string as_utf8(const std::string& line) {
    const std::string_view whole = whole_characters(line);
    if (is_valid_utf8(whole)) return std::string(whole);
    return platform::from_system_code_page(line);
}

void tell(const FailedRunNotice& notice) {
    if (platform::console_released()) {
        platform::show_error_box(display_name(), notice_box_text(notice));
    } else {
        platform::write_stderr(notice_console_text(notice));
    }
}

}  // namespace

struct AppLog::State {
    LogFile log;
    LineJoiner output;
    LineJoiner errors;
    ErrorTail tail;
    std::optional<platform::ChildOutput> reading;

    void take(platform::ChildStream stream, std::string_view bytes) {
        if (stream == platform::ChildStream::error) {
            tail.add(bytes);
            log.write(errors.take(bytes));
        } else {
            log.write(output.take(bytes));
        }
    }
};

std::unique_ptr<AppLog> AppLog::start(const std::wstring& data_dir, Command& command) {
    const std::string command_line = in_log_encoding(to_utf8(build_command_line(command.program, command.arguments)));
    auto opened = LogFile::open(logs_dir(data_dir), LogLimits{}, command_line);
    if (!opened) {
        print_line("本次运行的输出不会保存: " + platform::describe(opened.error()));
        return nullptr;
    }
    auto state = std::make_unique<State>(State{.log = std::move(*opened)});
    // Read while the launcher waits for the app (run_command).
    auto reading = platform::ChildOutput::open(
        [raw = state.get()](platform::ChildStream stream, std::string_view bytes) { raw->take(stream, bytes); });
    if (!reading) {
        print_line("本次运行的输出不会保存: " + platform::describe(std::move(reading.error()).context("无法读取程序的输出")));
        return nullptr;
    }
    state->reading = std::move(*reading);
    state->log.write(log_header(platform::local_time_text(), command_line));
    command.std_out = Stream::captured;
    command.std_err = Stream::captured;
    command.captured_by = &*state->reading;
    return std::unique_ptr<AppLog>(new AppLog(std::move(state)));
}

AppLog::AppLog(std::unique_ptr<State> state) : state_(std::move(state)) {}

AppLog::~AppLog() = default;

void AppLog::end(const Result<std::uint32_t>& ended) {
    State& s = *state_;
    s.log.write(s.output.rest());
    s.log.write(s.errors.rest());
    const std::string time = platform::local_time_text();
    if (ended) {
        s.log.write(log_exit(time, *ended));
        if (run_failed(*ended, s.tail.any())) {
            std::vector<std::string> tail;
            for (const auto& line : s.tail.lines()) tail.push_back(as_utf8(line));
            tell(failed_run_notice(*ended, tail, shown(s.log.current_path())));
        }
    } else if (const auto code = ended.error().interrupted_exit_code()) {
        s.log.write(log_exit(time, *code));
    } else {
        s.log.write(in_log_encoding(log_failure(time, platform::describe(ended.error()))));
    }
}

}  // namespace vm
