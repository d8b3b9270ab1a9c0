// TCP reachability and detached threads for the network probe.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace vm::platform {

// Resolves `host` for stream sockets of any family, tries the IPv4 addresses before the IPv6
// ones (the resolver's order kept within each family), each with a non-blocking connect that
// may take `timeout`, and reports whether any handshake completed. Nothing is sent; every
// socket is closed at once.
bool tcp_handshake(const std::string& host, const std::string& port, std::chrono::milliseconds timeout);

// Runs `task` on a new thread that nobody joins. False, with the task dropped, when no
// thread could be started.
bool start_detached_thread(std::move_only_function<void()> task);

}  // namespace vm::platform
