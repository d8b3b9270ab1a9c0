#include "platform/process.h"

#include "platform/handles.h"
#include "platform/os_error.h"

#include <vector>

namespace vm::platform {
namespace {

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

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = raw_or_own(*in, spec.std_in, STD_INPUT_HANDLE);
    startup.hStdOutput = raw_or_own(*out, spec.std_out, STD_OUTPUT_HANDLE);
    startup.hStdError = raw_or_own(*err, spec.std_err, STD_ERROR_HANDLE);

    // CreateProcessW may write into the command line.
    std::vector<wchar_t> line(spec.command_line.begin(), spec.command_line.end());
    line.push_back(L'\0');
    void* environment = spec.environment != nullptr ? const_cast<wchar_t*>(spec.environment->c_str()) : nullptr;

    PROCESS_INFORMATION info{};
    if (!CreateProcessW(spec.program.c_str(), line.data(), nullptr, nullptr, TRUE,
                        spec.creation_flags | CREATE_UNICODE_ENVIRONMENT, environment, nullptr, &startup, &info)) {
        return last_error();
    }
    KernelHandle process(info.hProcess);
    KernelHandle thread(info.hThread);
    // The child holds its own copies now.
    in->reset();
    out->reset();
    err->reset();

    if (WaitForSingleObject(process.get(), INFINITE) == WAIT_FAILED) return last_error();
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code)) return last_error();
    return static_cast<std::uint32_t>(code);
}

}  // namespace vm::platform
