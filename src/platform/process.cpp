#include "platform/process.h"

#include "platform/handles.h"
#include "platform/os_error.h"

#include <algorithm>
#include <vector>

namespace vm::platform {
namespace {

// STATUS_CONTROL_C_EXIT: how a console process ends by default on Ctrl+C or Ctrl+Break.
constexpr std::uint32_t kConsoleInterruptStatus = 0xC000013A;

// The job of every child: closed, and so every child in it ended, when the launcher's last
// handle to it goes, which happens with the launcher however it ends. Its handle is never
// inherited, or a child would keep its own job alive. Nothing when the system refuses one
// (the children then simply run outside a job).
HANDLE children_job() {
    static const HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (made == nullptr) return made;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK;
        if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(made);
            return HANDLE{nullptr};
        }
        return made;
    }();
    return job;
}

BOOL WINAPI leave_interrupts_to_the_child(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

// While it lives, Ctrl+C and Ctrl+Break do not end the launcher. A handler routine is not
// passed on to children, unlike the ignore flag of SetConsoleCtrlHandler(nullptr, TRUE),
// which would keep the child itself from being interrupted.
class InterruptsLeftToChild {
public:
    InterruptsLeftToChild() : installed_(SetConsoleCtrlHandler(leave_interrupts_to_the_child, TRUE) != 0) {}
    ~InterruptsLeftToChild() {
        if (installed_) SetConsoleCtrlHandler(leave_interrupts_to_the_child, FALSE);
    }
    InterruptsLeftToChild(const InterruptsLeftToChild&) = delete;
    InterruptsLeftToChild& operator=(const InterruptsLeftToChild&) = delete;

private:
    bool installed_;
};

// The list of handles a child may inherit, for the extended startup information.
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buffer_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
        if (size == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
        initialized_ = true;
        if (!handles_.empty() &&
            UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(), handles_.size() * sizeof(HANDLE),
                                      nullptr, nullptr)) {
            list_ = list;
        }
    }
    ~InheritedHandles() {
        if (initialized_) DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data()));
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    bool any() const { return !handles_.empty(); }
    // Nothing when the list could not be made: then inheritance is not limited to it.
    LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }

private:
    std::vector<HANDLE> handles_;
    std::vector<std::byte> buffer_;
    bool initialized_ = false;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The handle the child gets for one stream. Inherited handles are duplicated as inheritable
// so the child really receives them; a stream the launcher lacks stays absent in the child.
Result<KernelHandle> child_handle(StdStream kind, DWORD which) {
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

Result<std::uint32_t> start_and_wait(const ProcessSpec& spec) {
    auto in = child_handle(spec.std_in, STD_INPUT_HANDLE);
    if (!in) return pass(in);
    auto out = child_handle(spec.std_out, STD_OUTPUT_HANDLE);
    if (!out) return pass(out);
    auto err = child_handle(spec.std_err, STD_ERROR_HANDLE);
    if (!err) return pass(err);

    // Only the standard handles made for this child are handed on, each once.
    std::vector<HANDLE> handed_on;
    for (const KernelHandle* h : {&*in, &*out, &*err}) {
        if (*h && std::find(handed_on.begin(), handed_on.end(), h->get()) == handed_on.end()) handed_on.push_back(h->get());
    }
    const InheritedHandles inherited(std::move(handed_on));

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = raw_or_own(*in, spec.std_in, STD_INPUT_HANDLE);
    startup.StartupInfo.hStdOutput = raw_or_own(*out, spec.std_out, STD_OUTPUT_HANDLE);
    startup.StartupInfo.hStdError = raw_or_own(*err, spec.std_err, STD_ERROR_HANDLE);
    startup.lpAttributeList = inherited.list();

    // CreateProcessW may write into the command line.
    std::vector<wchar_t> line(spec.command_line.begin(), spec.command_line.end());
    line.push_back(L'\0');
    void* environment = spec.environment != nullptr ? const_cast<wchar_t*>(spec.environment->c_str()) : nullptr;
    // Suspended until it is in the job, so that nothing it starts escapes the job.
    DWORD flags = spec.creation_flags | CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED;
    if (startup.lpAttributeList != nullptr) flags |= EXTENDED_STARTUPINFO_PRESENT;

    // From before the start to the end: an interrupt never finds the launcher without its
    // handler while the child lives.
    const InterruptsLeftToChild interrupts;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(spec.program.c_str(), line.data(), nullptr, nullptr, inherited.any() ? TRUE : FALSE, flags, environment,
                        nullptr, &startup.StartupInfo, &info)) {
        return last_error();
    }
    KernelHandle process(info.hProcess);
    KernelHandle thread(info.hThread);
    // The child holds its own copies now.
    in->reset();
    out->reset();
    err->reset();
    if (HANDLE job = children_job()) (void)AssignProcessToJobObject(job, process.get());
    if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        const auto resume_failed = last_error();
        TerminateProcess(process.get(), 1);
        return resume_failed;
    }

    if (WaitForSingleObject(process.get(), INFINITE) == WAIT_FAILED) return last_error();
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code)) return last_error();
    return static_cast<std::uint32_t>(code);
}

bool ended_by_console_interrupt(std::uint32_t exit_code) { return exit_code == kConsoleInterruptStatus; }

}  // namespace vm::platform
