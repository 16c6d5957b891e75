#pragma once

// A loopback port for the first member of a group, which must find itself in
// its own discovery list and so needs its port before it listens.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace Example {

// Whether a TCP socket could bind 127.0.0.1:port just now.
inline bool portBindable(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return ok;
}

// A port that was free a moment ago, or 0. It is taken below the kernel's
// ephemeral range: a port from that range can be handed to another
// process's connection or listener between this check and the member's bind.
inline uint16_t freePort() {
    static std::atomic<uint32_t> s_next{
        static_cast<uint32_t>(::getpid()) * 7919u +
        static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    uint32_t low = 10000, high = 32767;
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "re")) {
        unsigned first = 0, last = 0;
        if (std::fscanf(f, "%u %u", &first, &last) == 2 && first > low + 1000 && first <= 65536) high = first - 1;
        std::fclose(f);
    }
    for (int tries = 0; tries < 200; ++tries) {
        const uint32_t n = s_next.fetch_add(1, std::memory_order_relaxed) * 2654435761u;
        const uint16_t port = static_cast<uint16_t>(low + n % (high - low + 1));
        if (portBindable(port)) return port;
    }
    return 0;
}

}  // namespace Example
