/*
 * Creates loopback TCP listeners that never accept, and the helpers that probe them. The Listener
 * constructor starts Winsock, binds and listens, then records the port the system actually gave
 * it. fill_backlog opens non-blocking connections that the listener keeps until its destructor
 * closes them, together with the listening socket. closed_port lets a Listener take a free port
 * and then closes it again.
 */
#include "support/loopback.h"

#include <stdexcept>

namespace vm::test {
namespace {

void winsock() {
    // Winsock is started once per process, on the first call. A failure is remembered and thrown
    // again on every later call.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("WSAStartup failed");
}

sockaddr_storage loopback_address(int family, std::uint16_t port, int& length) {
    sockaddr_storage address{};
    // Any family other than AF_INET6 is treated as IPv4.
    if (family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        a->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&address);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a->sin_port = htons(port);
        length = sizeof(sockaddr_in);
    }
    return address;
}

// Whether a non-blocking connect to the port completes within the wait.
bool connects(int family, std::uint16_t port, SOCKET& out, long wait_ms) {
    out = socket(family, SOCK_STREAM, IPPROTO_TCP);
    u_long non_blocking = 1;
    ioctlsocket(out, FIONBIO, &non_blocking);
    int length = 0;
    const sockaddr_storage address = loopback_address(family, port, length);
    // A non-blocking connect normally returns an error at once. The select below then waits for
    // the handshake, and a timeout or a refused connection leaves the socket unwritable.
    if (connect(out, reinterpret_cast<const sockaddr*>(&address), length) == 0) return true;
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(out, &writable);
    // The wait is given in microseconds: a wait of 300 ms becomes {0, 300000}.
    timeval tv{0, wait_ms * 1000};
    return select(0, nullptr, &writable, nullptr, &tv) == 1;
}

}  // namespace

Listener::Listener(std::uint16_t port, int backlog, int family) : family_(family) {
    winsock();
    socket_ = socket(family, SOCK_STREAM, IPPROTO_TCP);
    // If the socket cannot be created, ok() stays false and port() stays 0.
    if (socket_ == INVALID_SOCKET) return;
    // A fixed port is taken again and again by consecutive tests: connections that an
    // earlier listener saw may still linger in TIME_WAIT (Wine keeps the host's semantics).
    BOOL reuse = TRUE;
    if (port != 0) setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
    int length = 0;
    const sockaddr_storage address = loopback_address(family, port, length);
    if (bind(socket_, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(socket_, backlog) != 0) {
        closesocket(socket_);
        socket_ = INVALID_SOCKET;
        return;
    }
    sockaddr_storage bound{};
    int bound_length = sizeof bound;
    // With port 0 the system picks the port, so it is read back from the bound socket.
    getsockname(socket_, reinterpret_cast<sockaddr*>(&bound), &bound_length);
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
}

Listener::~Listener() {
    for (SOCKET s : queued_) closesocket(s);
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
}

void Listener::fill_backlog() {
    for (int i = 0; i < 64; ++i) {
        SOCKET s = INVALID_SOCKET;
        // Every socket is stored, even the one that got no answer, so the destructor closes all of
        // them. The first unanswered connect marks the backlog as full.
        const bool answered = connects(family_, port_, s, 300);
        queued_.push_back(s);
        if (!answered) return;
    }
    // Sixty-four answered connects with none unanswered count as a failure.
    throw std::runtime_error("the accept backlog never filled");
}

std::uint16_t closed_port() {
    // A port the system just handed out and that nothing listens on any more.
    const Listener probe;
    return probe.port();
}

}  // namespace vm::test
