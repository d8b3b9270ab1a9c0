#include "platform/child_output.h"

#include <array>
#include <atomic>
#include <string>

#include "base/product.h"
#include "base/text.h"
#include "platform/handles.h"
#include "platform/os_error.h"

namespace vm::platform {
namespace {

constexpr DWORD kPipeBuffer = 64 * 1024;
// How long the end of a child waits for the processes that inherited its pipes and hold them
// still: long enough for what the child itself left in them to be read, also on a busy machine.
constexpr DWORD kGraceMs = 1000;

// One pipe: the launcher reads the server end, overlapped, so that one wait covers both pipes
// and the child; the child writes the client end.
struct Pipe {
    FileHandle server;
    FileHandle client;
    KernelHandle event;
    OVERLAPPED overlapped{};
    std::array<char, kPipeBuffer> buffer{};
    bool open = false;
};

// A name that no other pipe has: this process's id and a count. The first instance is
// asked for, so that a pipe someone else made under the name is never joined.
std::wstring pipe_name() {
    static std::atomic<unsigned> made{0};
    return L"\\\\.\\pipe\\" + to_utf16(folder_name()) + L"-output-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(made.fetch_add(1));
}

Result<void> open_pipe(Pipe& pipe) {
    const std::wstring name = pipe_name();
    pipe.server.reset(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
                                       kPipeBuffer, 0, nullptr));
    if (!pipe.server) return last_error();
    // The access of an anonymous pipe's write end: a child's runtime asks for the
    // attributes of its standard handles.
    pipe.client.reset(CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!pipe.client) return last_error();
    pipe.event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!pipe.event) return last_error();
    pipe.overlapped.hEvent = pipe.event.get();
    pipe.open = true;
    return {};
}

}  // namespace

struct ChildOutput::State {
    Sink sink;
    std::array<Pipe, 2> pipes;  // output, error

    // Asks for the next piece; its event tells when it is there, also when it is at once.
    void ask(Pipe& pipe) {
        if (ReadFile(pipe.server.get(), pipe.buffer.data(), kPipeBuffer, nullptr, &pipe.overlapped)) return;
        const DWORD code = GetLastError();
        if (code != ERROR_IO_PENDING) pipe.open = false;  // every writer is gone
    }

    // Takes the piece that arrived and asks for the next.
    void take(std::size_t which) {
        Pipe& pipe = pipes[which];
        DWORD got = 0;
        if (!GetOverlappedResult(pipe.server.get(), &pipe.overlapped, &got, FALSE)) {
            pipe.open = false;  // broken: every writer has closed its end
            return;
        }
        if (got > 0) sink(static_cast<ChildStream>(which), std::string_view(pipe.buffer.data(), got));
        ask(pipe);
    }

    // A pipe still held open once the wait is over: the read under way is cancelled, and a
    // piece that arrived in the meantime is still handed on.
    void let_go() {
        for (std::size_t i = 0; i < pipes.size(); ++i) {
            Pipe& pipe = pipes[i];
            if (!pipe.open) continue;
            CancelIoEx(pipe.server.get(), &pipe.overlapped);
            DWORD got = 0;
            if (GetOverlappedResult(pipe.server.get(), &pipe.overlapped, &got, TRUE) && got > 0) {
                sink(static_cast<ChildStream>(i), std::string_view(pipe.buffer.data(), got));
            }
            pipe.open = false;
        }
    }
};

Result<ChildOutput> ChildOutput::open(Sink sink, ChildStreams streams) {
    auto state = std::make_unique<State>();
    state->sink = std::move(sink);
    for (std::size_t i = 0; i < state->pipes.size(); ++i) {
        if (static_cast<ChildStream>(i) == ChildStream::output && streams == ChildStreams::error) continue;
        if (auto opened = open_pipe(state->pipes[i]); !opened) return pass(opened);
    }
    return ChildOutput(std::move(state));
}

ChildOutput::ChildOutput(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildOutput::ChildOutput(ChildOutput&&) noexcept = default;
ChildOutput& ChildOutput::operator=(ChildOutput&&) noexcept = default;
ChildOutput::~ChildOutput() = default;

void* ChildOutput::output_end() const { return state_->pipes[0].client.get(); }
void* ChildOutput::error_end() const { return state_->pipes[1].client.get(); }

Result<void> ChildOutput::wait_for(void* process) {
    State& s = *state_;
    // The child holds its own copies: a pipe breaks once the child's (and those of whoever
    // inherited them from it) are closed.
    for (Pipe& pipe : s.pipes) {
        if (!pipe.open) continue;  // a stream that is not read
        pipe.client.reset();
        s.ask(pipe);
    }
    bool ended = false;
    ULONGLONG deadline = 0;
    // The wait names the first of several ready handles: the pipe served last comes after the
    // other, so that neither stream is left behind while the other has more; the child's end
    // comes after both, so that what it wrote is read first.
    std::size_t first = 0;
    for (;;) {
        HANDLE waits[3];
        std::size_t of[2];
        DWORD count = 0;
        for (std::size_t n = 0; n < s.pipes.size(); ++n) {
            const std::size_t i = (first + n) % s.pipes.size();
            if (!s.pipes[i].open) continue;
            of[count] = i;
            waits[count++] = s.pipes[i].event.get();
        }
        if (ended && count == 0) break;
        DWORD timeout = INFINITE;
        if (ended) {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline) break;
            timeout = static_cast<DWORD>(deadline - now);
        } else {
            waits[count] = process;
        }
        const DWORD handles = ended ? count : count + 1;
        const DWORD woke = WaitForMultipleObjects(handles, waits, FALSE, timeout);
        if (woke == WAIT_TIMEOUT) break;
        if (woke == WAIT_FAILED) {
            const auto failed = last_error();
            s.let_go();
            return failed;
        }
        const DWORD index = woke - WAIT_OBJECT_0;
        if (index == count) {
            ended = true;
            deadline = GetTickCount64() + kGraceMs;
            continue;
        }
        s.take(of[index]);
        first = (of[index] + 1) % s.pipes.size();
    }
    s.let_go();
    return {};
}

}  // namespace vm::platform
