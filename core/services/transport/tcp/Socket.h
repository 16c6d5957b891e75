#pragma once

#include <sys/epoll.h>

#include <atomic>
#include <cstdint>

#include "core/lang/Exception.h"

namespace Core {

class Tcp;

// What a socket registry polls: a descriptor with its epoll registration,
// whose data word points back at this object so that a readiness event finds
// its socket.
class Socket {
public:
    Socket(Tcp* tcp, int64_t osSocket);
    virtual ~Socket();

    // The descriptor is readable (or an accept is pending).
    virtual Ref<Exception> handlePollIn() = 0;
    virtual Ref<Exception> close() = 0;
    // The descriptor became writable while it was registered for that (an
    // outgoing connect still in progress); nothing by default.
    virtual Ref<Exception> handlePollOut();
    // A thread of the socket's own reads it, not the registry's polling.
    virtual bool hasReader() const { return false; }

    epoll_event* getEvent() { return &m_event; }
    uint32_t getEventMask() const { return m_event.events; }
    int64_t getOsSocket() const { return m_osSocket.load(std::memory_order_acquire); }
    Tcp* getTcp() const { return m_tcp; }

protected:
    epoll_event m_event;
    Tcp* m_tcp;
    // Written by the closing thread while senders read it.
    std::atomic<int64_t> m_osSocket;
};

}  // namespace Core
