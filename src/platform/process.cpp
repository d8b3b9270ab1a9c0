#include "platform/process.h"

#include "platform/child_output.h"
#include "platform/handles.h"
#include "platform/os_error.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace vm::platform {
namespace {

// STATUS_CONTROL_C_EXIT: how a console process ends by default on Ctrl+C or Ctrl+Break.
constexpr std::uint32_t kConsoleInterruptStatus = 0xC000013A;

// A job that ends every process in it when the launcher's last handle to it goes, which
// happens with the launcher however it ends. Its handle is never inherited, or a child would
// keep its own job alive. Where the system refuses one, the children run outside a job, and
// the error says why.
struct Job {
    HANDLE handle = nullptr;
    DWORD refused = ERROR_SUCCESS;
};
Job make_job(DWORD breakaway) {
    HANDLE made = CreateJobObjectW(nullptr, nullptr);
    if (made == nullptr) {
        const DWORD code = GetLastError();
        return Job{nullptr, code};
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | breakaway;
    if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        const DWORD code = GetLastError();
        CloseHandle(made);
        return Job{nullptr, code};
    }
    return Job{made, ERROR_SUCCESS};
}

// uv's job keeps what uv starts (its build backends, an interpreter it runs) and ends it with
// uv's launcher; a process may leave it only when it is started to break away.
const Job& tools_job() {
    static const Job job = make_job(JOB_OBJECT_LIMIT_BREAKAWAY_OK);
    return job;
}

// The app's job holds the app alone: everything the app starts is outside it without asking
// (webbrowser.open and os.startfile cannot ask), and is the app's and the user's to end. A
// process that the app starts with CREATE_BREAKAWAY_FROM_JOB, as this launcher's users were
// once told to, is let go as well.
constexpr DWORD kAppsLeave = JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK | JOB_OBJECT_LIMIT_BREAKAWAY_OK;
const Job& apps_job() {
    static const Job job = make_job(kAppsLeave);
    return job;
}

// How long a tool's end waits for a console interrupt that has not arrived yet. An event
// reaches each process on the console by a thread of its own: a child may end for it, and its
// end be seen here, before this process's handler thread has run (under Wine 8, with a uv that
// exits at once on Ctrl+C: a few milliseconds later, in about one start out of three).
constexpr DWORD kLateInterruptMs = 100;

// The console handler runs on a thread of its own, while the launcher's thread waits.
// Set on a Ctrl+C or Ctrl+Break that arrived while a child ran; never reset, since the start
// it belongs to ends with that child. Made before the handler is installed.
HANDLE interrupt_arrived() {
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}
bool interrupt_seen(DWORD wait_ms) {
    HANDLE event = interrupt_arrived();
    return event != nullptr && WaitForSingleObject(event, wait_ms) == WAIT_OBJECT_0;
}
// The job of the windowed app while the launcher waits for it; nothing otherwise.
std::atomic<HANDLE> windowed_app_job{nullptr};

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            // The child has the event too: it decides how to end, and the launcher, which
            // waits for it, ends the start after it.
            if (HANDLE arrived = interrupt_arrived()) SetEvent(arrived);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // The system ends the launcher once this returns. A windowed app is not on that
            // console: like any windowed program started from it, it stays, so its job
            // stops ending what is in it when the launcher's handle goes.
            if (HANDLE job = windowed_app_job.load()) {
                JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
                limits.BasicLimitInformation.LimitFlags = kAppsLeave;
                SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
            }
            return FALSE;
        default:
            return FALSE;
    }
}

// While it lives, the console's events reach on_console_event first: Ctrl+C and Ctrl+Break
// do not end the launcher. A handler routine is not passed on to children, unlike the ignore
// flag of SetConsoleCtrlHandler(nullptr, TRUE), which would keep the child itself from being
// interrupted.
class ConsoleEventsWhileChildRuns {
public:
    ConsoleEventsWhileChildRuns() {
        (void)interrupt_arrived();  // made here, so that the handler only signals it
        installed_ = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
    }
    ~ConsoleEventsWhileChildRuns() {
        windowed_app_job.store(nullptr);
        if (installed_) SetConsoleCtrlHandler(on_console_event, FALSE);
    }
    ConsoleEventsWhileChildRuns(const ConsoleEventsWhileChildRuns&) = delete;
    ConsoleEventsWhileChildRuns& operator=(const ConsoleEventsWhileChildRuns&) = delete;

    // From here on a console closed under the launcher leaves the app in `job` running.
    void outlive_console_close(HANDLE job) { windowed_app_job.store(job); }

private:
    bool installed_ = false;
};

// The extended startup information of one child: the handles it may inherit and, where the
// system takes it as a creation attribute (Windows 10), the job it is created in.
class StartupAttributes {
public:
    StartupAttributes(std::vector<HANDLE> handles, HANDLE job) : handles_(std::move(handles)), job_(job) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 2, 0, &size);
        buffer_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
        if (size == 0 || !InitializeProcThreadAttributeList(list, 2, 0, &size)) return;
        initialized_ = true;
        // The values are read when the child is created: they live as long as this list.
        if (!handles_.empty() &&
            UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(), handles_.size() * sizeof(HANDLE),
                                      nullptr, nullptr)) {
            list_ = list;
        }
        if (job_ != nullptr && UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job_, sizeof job_, nullptr, nullptr)) {
            list_ = list;
            holds_job_ = true;
        }
    }
    ~StartupAttributes() {
        if (initialized_) DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data()));
    }
    StartupAttributes(const StartupAttributes&) = delete;
    StartupAttributes& operator=(const StartupAttributes&) = delete;

    bool inherits() const { return !handles_.empty(); }
    // Whether the child is made in the job: the system took the attribute.
    bool holds_job() const { return holds_job_; }
    // Nothing when no attribute could be set: then inheritance is not limited to the handles.
    LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    HANDLE job_ = nullptr;
    std::vector<std::byte> buffer_;
    bool initialized_ = false;
    bool holds_job_ = false;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The handle the child gets for one stream. Inherited handles are duplicated as inheritable
// so the child really receives them; a stream the launcher lacks stays absent in the child.
Result<KernelHandle> child_handle(StdStream kind, DWORD which, ChildOutput* captured_by = nullptr) {
    if (kind == StdStream::captured && captured_by != nullptr) {
        HANDLE end = which == STD_ERROR_HANDLE ? captured_by->error_end() : captured_by->output_end();
        HANDLE copy = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), end, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) return last_error();
        return KernelHandle(copy);
    }
    if (kind == StdStream::null_device) {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                 OPEN_EXISTING, 0, nullptr);
        if (nul == INVALID_HANDLE_VALUE) return last_error();
        return KernelHandle(nul);
    }
    HANDLE own = GetStdHandle(which);
    if (own == nullptr || own == INVALID_HANDLE_VALUE) return KernelHandle();
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        // A handle that cannot be duplicated (a stale console handle) is passed as it is.
        return KernelHandle();
    }
    return KernelHandle(copy);
}

HANDLE raw_or_own(const KernelHandle& h, StdStream kind, DWORD which) {
    if (h) return h.get();
    return kind == StdStream::inherit ? GetStdHandle(which) : nullptr;
}

}  // namespace

Result<ChildEnd> start_and_wait(const ProcessSpec& spec) {
    auto in = child_handle(spec.std_in, STD_INPUT_HANDLE);
    if (!in) return pass(in);
    auto out = child_handle(spec.std_out, STD_OUTPUT_HANDLE, spec.captured_by);
    if (!out) return pass(out);
    auto err = child_handle(spec.std_err, STD_ERROR_HANDLE, spec.captured_by);
    if (!err) return pass(err);

    // Only the standard handles made for this child are handed on, each once.
    std::vector<HANDLE> handed_on;
    for (const KernelHandle* h : {&*in, &*out, &*err}) {
        if (*h && std::find(handed_on.begin(), handed_on.end(), h->get()) == handed_on.end()) handed_on.push_back(h->get());
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = raw_or_own(*in, spec.std_in, STD_INPUT_HANDLE);
    startup.StartupInfo.hStdOutput = raw_or_own(*out, spec.std_out, STD_OUTPUT_HANDLE);
    startup.StartupInfo.hStdError = raw_or_own(*err, spec.std_err, STD_ERROR_HANDLE);
    void* environment = spec.environment != nullptr ? const_cast<wchar_t*>(spec.environment->c_str()) : nullptr;
    // Suspended until it is in the job, so that nothing it starts escapes the job.
    const DWORD flags = spec.creation_flags | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
    PROCESS_INFORMATION info{};
    // The OS error of the creation, ERROR_SUCCESS once the child exists.
    const auto create = [&](HANDLE job) -> DWORD {
        const StartupAttributes attributes(handed_on, job);
        if (job != nullptr && !attributes.holds_job()) return ERROR_NOT_SUPPORTED;
        startup.lpAttributeList = attributes.list();
        // CreateProcessW may write into the command line.
        std::vector<wchar_t> line(spec.command_line.begin(), spec.command_line.end());
        line.push_back(L'\0');
        const DWORD extended = attributes.list() != nullptr ? EXTENDED_STARTUPINFO_PRESENT : 0;
        if (CreateProcessW(spec.program.c_str(), line.data(), nullptr, nullptr, attributes.inherits() ? TRUE : FALSE, flags | extended,
                           environment, nullptr, &startup.StartupInfo, &info)) {
            return ERROR_SUCCESS;
        }
        return GetLastError();
    };

    // From before the start to the end: an interrupt never finds the launcher without its
    // handler while the child lives.
    ConsoleEventsWhileChildRuns console_events;
    // Made inside its job where the system takes the job at creation: a launcher killed at
    // any moment leaves no child behind, suspended or running. Where it does not, or refuses
    // this job at creation, the child is assigned to it while still suspended.
    const Job& job = spec.role == ChildRole::tool ? tools_job() : apps_job();
    DWORD outside_job = job.refused;
    bool in_job = job.handle != nullptr && create(job.handle) == ERROR_SUCCESS;
    if (!in_job) {
        if (const DWORD refused = create(nullptr); refused != ERROR_SUCCESS) return fail(LaunchError::os(refused));
        if (job.handle != nullptr) {
            in_job = AssignProcessToJobObject(job.handle, info.hProcess) != 0;
            if (!in_job) outside_job = GetLastError();
        }
    }
    KernelHandle process(info.hProcess);
    KernelHandle thread(info.hThread);
    // The child holds its own copies now.
    in->reset();
    out->reset();
    err->reset();
    if (in_job && spec.role == ChildRole::windowed_app) console_events.outlive_console_close(job.handle);
    if (!in_job && spec.outside_job) spec.outside_job(LaunchError::os(outside_job));
    // An interrupt that came before the tool could see it (since the handler was installed,
    // or just after the previous child's end) stops the start here: the tool never runs.
    if (spec.role == ChildRole::tool && interrupt_seen(0)) {
        TerminateProcess(process.get(), kConsoleInterruptStatus);
        WaitForSingleObject(process.get(), INFINITE);
        return ChildEnd{.exit_code = kConsoleInterruptStatus, .interrupted = true};
    }
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        const auto resume_failed = last_error();
        TerminateProcess(process.get(), 1);
        return resume_failed;
    }

    if (spec.captured_by != nullptr) {
        if (auto waited = spec.captured_by->wait_for(process.get()); !waited) return pass(waited);
    } else if (WaitForSingleObject(process.get(), INFINITE) == WAIT_FAILED) {
        return last_error();
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code)) return last_error();
    // A tool's end decides what the start does next (the other edition, the app), so a late
    // interrupt is waited for; the app's code passes through whatever arrives.
    const bool interrupted = code == kConsoleInterruptStatus || interrupt_seen(spec.role == ChildRole::tool ? kLateInterruptMs : 0);
    return ChildEnd{.exit_code = code, .interrupted = interrupted};
}

std::uint32_t console_interrupt_exit_code() { return kConsoleInterruptStatus; }

}  // namespace vm::platform
