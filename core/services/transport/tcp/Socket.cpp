#include "core/services/transport/tcp/Socket.h"

#include <cstring>

namespace Core {

Socket::Socket(Tcp* tcp, int64_t osSocket) : m_tcp(tcp), m_osSocket(osSocket) {
    std::memset(&m_event, 0, sizeof(m_event));
    // Level-triggered reads only; errors and hang-ups arrive regardless.
    m_event.events = EPOLLIN;
    m_event.data.ptr = this;
}

Socket::~Socket() = default;

Ref<Exception> Socket::handlePollOut() { return nullptr; }

}  // namespace Core
