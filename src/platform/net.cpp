#include "platform/net.h"

#include <algorithm>
#include <memory>
#include <process.h>
#include <vector>

#include "platform/handles.h"

namespace vm::platform {
namespace {

// Winsock is loaded and started once for the process and never cleaned up: a detached probe
// thread may still be using it when the caller has long gone on. Nothing when it cannot be
// loaded or started: the probe reaches nothing then, which is all it can report.
const WinsockFunctions* winsock_ready() {
    static const WinsockFunctions* const ready = []() -> const WinsockFunctions* {
        const auto dll = winsock();
        if (!dll) return nullptr;
        WSADATA data;
        return (*dll)->WSAStartup(MAKEWORD(2, 2), &data) == 0 ? *dll : nullptr;
    }();
    return ready;
}

struct AddrInfoFree {
    void operator()(addrinfo* list) const { loaded<WinsockFunctions>().freeaddrinfo(list); }
};

// IPv4 first, the resolver's order kept within each family.
std::vector<const addrinfo*> connect_order(const addrinfo* list) {
    std::vector<const addrinfo*> order;
    for (const addrinfo* a = list; a != nullptr; a = a->ai_next) order.push_back(a);
    std::stable_sort(order.begin(), order.end(),
                     [](const addrinfo* x, const addrinfo* y) { return x->ai_family == AF_INET && y->ai_family != AF_INET; });
    return order;
}

bool connects_within(const WinsockFunctions& ws, const addrinfo& address, std::chrono::milliseconds timeout) {
    Socket socket(ws.socket(address.ai_family, SOCK_STREAM, IPPROTO_TCP));
    if (!socket) return false;
    u_long non_blocking = 1;
    if (ws.ioctlsocket(socket.get(), FIONBIO, &non_blocking) != 0) return false;
    if (ws.connect(socket.get(), address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) return true;
    const int code = ws.WSAGetLastError();
    if (code != WSAEWOULDBLOCK && code != WSAEINPROGRESS) return false;

    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket.get(), &writable);
    FD_SET(socket.get(), &failed);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    timeval wait{static_cast<long>(micros / 1000000), static_cast<long>(micros % 1000000)};
    if (ws.select(0, nullptr, &writable, &failed, &wait) <= 0) return false;  // timed out or failed

    // Writable or flagged, the handshake's fate is the pending error.
    int pending = 0;
    int size = sizeof(pending);
    if (ws.getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &size) != 0) return false;
    return pending == 0;
}

unsigned __stdcall run_task(void* raw) {
    const std::unique_ptr<std::move_only_function<void()>> task(static_cast<std::move_only_function<void()>*>(raw));
    (*task)();
    return 0;
}

}  // namespace

bool tcp_handshake(const std::string& host, const std::string& port, std::chrono::milliseconds timeout) {
    const WinsockFunctions* ws = winsock_ready();
    if (ws == nullptr) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    if (ws->getaddrinfo(host.c_str(), port.c_str(), &hints, &raw) != 0) return false;
    const std::unique_ptr<addrinfo, AddrInfoFree> list(raw);
    for (const addrinfo* address : connect_order(list.get())) {
        if (connects_within(*ws, *address, timeout)) return true;
    }
    return false;
}

bool start_detached_thread(std::move_only_function<void()> task) {
    auto owned = std::make_unique<std::move_only_function<void()>>(std::move(task));
    // The C runtime's own thread start, so the runtime is set up for the new thread.
    const std::uintptr_t thread = _beginthreadex(nullptr, 0, run_task, owned.get(), 0, nullptr);
    if (thread == 0) return false;
    owned.release();
    // Detached: the handle is dropped at once and the thread is never joined.
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    return true;
}

}  // namespace vm::platform
