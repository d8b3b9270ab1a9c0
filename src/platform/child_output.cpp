#include "platform/child_output.h"

#include <process.h>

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
// How long the end of a child waits for the processes that inherited its pipes: long enough
// for the reading thread to take what the child itself left in them, also on a busy machine.
constexpr DWORD kGraceMs = 1000;

// One pipe: the launcher reads the server end, overlapped, so that the thread can wait for
// both pipes and for the order to stop at once; the child writes the client end.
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
    return L"\\\\.\\pipe\\" + to_utf16(kFolderName) + L"-output-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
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
    KernelHandle stop;
    // Set by the thread once it has handed on the last piece: the launcher waits for this,
    // not for the thread's own end, which takes the system a while longer.
    KernelHandle done;
    bool reading = false;  // the thread runs, and finish() has not seen it done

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

    void read_until_closed_or_stopped() {
        for (Pipe& pipe : pipes) ask(pipe);
        // The wait names the first of several ready pipes: the one served last comes last,
        // so that neither stream is left behind while the other has more.
        std::size_t first = 0;
        for (;;) {
            HANDLE waits[3];
            std::size_t of[3];
            DWORD count = 0;
            for (std::size_t n = 0; n < pipes.size(); ++n) {
                const std::size_t i = (first + n) % pipes.size();
                if (!pipes[i].open) continue;
                of[count] = i;
                waits[count++] = pipes[i].event.get();
            }
            if (count == 0) return;
            waits[count] = stop.get();
            const DWORD woke = WaitForMultipleObjects(count + 1, waits, FALSE, INFINITE);
            if (woke >= WAIT_OBJECT_0 + count) break;  // stopped, or the wait failed
            const std::size_t served = of[woke - WAIT_OBJECT_0];
            take(served);
            first = (served + 1) % pipes.size();
        }
        // Stopped while a pipe is still held open: what is under way is cancelled, and a
        // piece that arrived in the meantime is still handed on.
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

    // The state is the launcher's again as soon as `done` is set: nothing here touches it
    // after that.
    static unsigned __stdcall run(void* state) {
        auto* self = static_cast<State*>(state);
        self->read_until_closed_or_stopped();
        SetEvent(self->done.get());
        return 0;
    }
};

Result<ChildOutput> ChildOutput::start(Sink sink) {
    auto state = std::make_unique<State>();
    state->sink = std::move(sink);
    for (Pipe& pipe : state->pipes) {
        if (auto opened = open_pipe(pipe); !opened) return pass(opened);
    }
    for (KernelHandle* event : {&state->stop, &state->done}) {
        event->reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!*event) return last_error();
    }
    // The C runtime's own thread start, so the runtime is set up for the new thread.
    const std::uintptr_t thread = _beginthreadex(nullptr, 0, &State::run, state.get(), 0, nullptr);
    if (thread == 0) return last_error();
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    state->reading = true;
    return ChildOutput(std::move(state));
}

ChildOutput::ChildOutput(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildOutput::ChildOutput(ChildOutput&&) noexcept = default;
ChildOutput& ChildOutput::operator=(ChildOutput&&) noexcept = default;
ChildOutput::~ChildOutput() { finish(); }

void* ChildOutput::output_end() const { return state_->pipes[0].client.get(); }
void* ChildOutput::error_end() const { return state_->pipes[1].client.get(); }

void ChildOutput::finish() {
    if (!state_ || !state_->reading) return;
    // Once the launcher's own write ends are closed, a pipe breaks when the child's go.
    for (Pipe& pipe : state_->pipes) pipe.client.reset();
    if (WaitForSingleObject(state_->done.get(), kGraceMs) == WAIT_TIMEOUT) {
        SetEvent(state_->stop.get());
        WaitForSingleObject(state_->done.get(), INFINITE);
    }
    state_->reading = false;
}

}  // namespace vm::platform
