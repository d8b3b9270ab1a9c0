// Loopback TCP listeners for the probe tests: a port that answers, a port that refuses
// (nothing listening) and a port that silently drops (accept backlog full).
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <vector>

namespace vm::test {

class Listener {
public:
    // Listens on 127.0.0.1 (or ::1) at `port`, 0 for any free port. Never accepts.
    explicit Listener(std::uint16_t port = 0, int backlog = SOMAXCONN, int family = AF_INET);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool ok() const { return socket_ != INVALID_SOCKET; }
    std::uint16_t port() const { return port_; }

    // Connects until the backlog is full, so that further handshakes get no answer.
    void fill_backlog();

private:
    SOCKET socket_ = INVALID_SOCKET;
    std::uint16_t port_ = 0;
    int family_ = AF_INET;
    std::vector<SOCKET> queued_;
};

// A loopback port with nothing listening on it: connections are refused.
std::uint16_t closed_port();

}  // namespace vm::test
