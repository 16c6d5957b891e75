#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <iosfwd>

#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/services/transport/tcp/Socket.h"
#include "core/services/transport/tcp/TcpSocket.h"

namespace Core {

class Tcp;

// A listening descriptor that the registry polls. When a connection is
// pending it accepts one, wraps it into a TcpSocket, reports it to the
// callback (which builds its connection) and then registers it. Owned and
// destroyed by the registry.
class TcpListenSocket : public Socket {
public:
    static constexpr int64_t ACCEPT_PAUSE_MS = 100;
    // The accept system call of every listening socket; a test puts a failing
    // one in its place to show how the registry behaves out of descriptors
    // (null puts accept back).
    typedef int (*AcceptCall)(int fd, sockaddr* address, socklen_t* length);
    static void setAcceptCall(AcceptCall call);

    explicit TcpListenSocket(Tcp* tcp);
    ~TcpListenSocket() override;

    // Out of descriptors (EMFILE, ENFILE, ENOBUFS, ENOMEM on accept) it
    // pauses itself for ACCEPT_PAUSE_MS, with one ERROR line per pause, as
    // the pending connection would otherwise report it readable at once again.
    Ref<Exception> handlePollIn() override;
    // "bad_socket" when already closed.
    Ref<Exception> close() override;

    virtual Ref<Exception> listen(unsigned long address, unsigned short port, int backlog,
                                  TcpSocket::Callback callback, unsigned long callbackData,
                                  unsigned long rxBufferSize);
    virtual Ref<Exception> accept(Ref<TcpSocket>& socket);
    virtual Ref<Exception> getReturnSocket(Ref<TcpSocket>& socket, int64_t descriptor,
                                           Ref<Map>& properties, bool isBlocking);
    // Runs after accept and before the socket is made (a secure socket's
    // handshake); nothing here.
    virtual Ref<Exception> handleAccept(int64_t descriptor, Ref<Map>& properties);
    virtual Ref<Exception> init(unsigned long address, unsigned short port, bool remote);

    bool isRemote() const { return m_remote; }
    unsigned long getCallbackData() const { return m_callbackData; }
    // Monotonic milliseconds until which accepting is paused; 0 when not.
    int64_t getPausedUntil() const { return m_pausedUntil; }
    void setPausedUntil(int64_t time) { m_pausedUntil = time; }
    unsigned long getAddress() const { return m_address; }
    // The bound port: the one asked for, or the kernel's choice for port 0.
    unsigned short getPort() const { return m_port; }

    void streamOut(std::ostream& out, Format format, int indent) const;

protected:
    bool m_remote;
    unsigned long m_address;
    unsigned short m_port;
    TcpSocket::Callback m_callback;
    unsigned long m_callbackData;
    unsigned long m_rxBufferSize;
    // errno of the last failed accept.
    int m_acceptErrno;
    int64_t m_pausedUntil;
};

}  // namespace Core
