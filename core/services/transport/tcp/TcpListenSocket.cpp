#include "core/services/transport/tcp/TcpListenSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <sstream>

#include "core/services/transport/TransportErrors.h"
#include "core/services/transport/tcp/Tcp.h"
#include "core/system/Log.h"

namespace Core {

namespace {
const StringValue MODULE("transport");

std::atomic<TcpListenSocket::AcceptCall> g_acceptCall{nullptr};

StringValue errnoMessage(int error) {
    std::ostringstream msg;
    msg << "error=" << error;
    return StringValue(msg.str());
}
}  // namespace

TcpListenSocket::TcpListenSocket(Tcp* tcp)
    : Socket(tcp, -1),
      m_remote(false),
      m_address(0),
      m_port(0),
      m_callback(nullptr),
      m_callbackData(0),
      m_rxBufferSize(0),
      m_acceptErrno(0),
      m_pausedUntil(0) {}

TcpListenSocket::~TcpListenSocket() = default;

Ref<Exception> TcpListenSocket::init(unsigned long, unsigned short, bool remote) {
    m_remote = remote;
    return nullptr;
}

Ref<Exception> TcpListenSocket::listen(unsigned long address, unsigned short port, int backlog,
                                       TcpSocket::Callback callback,
                                       unsigned long callbackData, unsigned long rxBufferSize) {
    XQ_ASSERT(backlog >= 0);
    m_port = port;
    m_callback = callback;
    m_address = address;
    m_callbackData = callbackData;
    m_rxBufferSize = rxBufferSize;

    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd == -1) return XQ_ERROR(TransportErrors::SOCKET_SOCKET_ERROR, StringValue());
    m_osSocket.store(fd);
    fcntl(fd, F_SETFL, O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));

    sockaddr_in addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(static_cast<uint32_t>(address));
    addr.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        int error = errno;
        ::close(fd);
        m_osSocket.store(-1);
        return XQ_ERROR(TransportErrors::SOCKET_BIND_ERROR, errnoMessage(error));
    }
    if (::listen(fd, backlog) != 0) {
        int error = errno;
        ::close(fd);
        m_osSocket.store(-1);
        return XQ_ERROR(TransportErrors::SOCKET_LISTEN_ERROR, errnoMessage(error));
    }
    // Port 0 lets the kernel choose; keep the port actually bound so that the
    // server can report it.
    sockaddr_in bound;
    socklen_t len = sizeof(bound);
    if (port == 0 && getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) == 0)
        m_port = ntohs(bound.sin_port);

    StringValue text = ipToString(address);
    if (text == "127.0.0.1")
        XQ_LOG(MODULE, LogDefs::WARNING,
               "loopback ip address chosen, this agent may not connect to remote agents");
    XQ_LOG(MODULE, LogDefs::INFO, "ip_address=" << text << " port=" << m_port);
    return nullptr;
}

Ref<Exception> TcpListenSocket::accept(Ref<TcpSocket>& socket) {
    int64_t listenFd = getOsSocket();
    if (listenFd == -1) return XQ_ERROR(TransportErrors::BAD_SOCKET, StringValue());
    sockaddr_in peer;
    socklen_t len = sizeof(peer);
    AcceptCall call = g_acceptCall.load();
    int fd = call ? call(static_cast<int>(listenFd), reinterpret_cast<sockaddr*>(&peer), &len)
                  : ::accept(static_cast<int>(listenFd), reinterpret_cast<sockaddr*>(&peer), &len);
    if (fd == -1) {
        int error = errno;
        m_acceptErrno = error;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return XQ_ERROR(TransportErrors::SOCKET_WOULD_BLOCK, "ACCEPT");
        return XQ_ERROR(TransportErrors::SOCKET_ACCEPT_ERROR, errnoMessage(error));
    }
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    Ref<Map> properties;
    Ref<Exception> err = handleAccept(fd, properties);
    if (err) return XQ_TRACE(err);
    err = getReturnSocket(socket, fd, properties, true);
    if (err) return XQ_TRACE(err);
    if (m_callback) m_callback(TcpSocket::EVENT_ACCEPT, socket.get(), m_callbackData);
    return nullptr;
}

Ref<Exception> TcpListenSocket::handleAccept(int64_t, Ref<Map>&) { return nullptr; }

void TcpListenSocket::setAcceptCall(AcceptCall call) { g_acceptCall.store(call); }

Ref<Exception> TcpListenSocket::getReturnSocket(Ref<TcpSocket>& socket, int64_t descriptor,
                                                Ref<Map>&, bool isBlocking) {
    socket = new TcpSocket(m_tcp, descriptor, m_port, isBlocking, m_callback, m_callbackData,
                           static_cast<uint32_t>(m_rxBufferSize > 0xFFFFFFFFul ? 0xFFFFFFFFul
                                                                               : m_rxBufferSize),
                           true, nullptr);
    socket->setReadyToReceive(true);
    return nullptr;
}

Ref<Exception> TcpListenSocket::handlePollIn() {
    Ref<TcpSocket> socket;
    m_acceptErrno = 0;
    Ref<Exception> err = accept(socket);
    if (err && (m_acceptErrno == EMFILE || m_acceptErrno == ENFILE || m_acceptErrno == ENOBUFS ||
                m_acceptErrno == ENOMEM)) {
        XQ_LOG_CODE(MODULE, LogDefs::ERROR, TransportErrors::SOCKET_ACCEPT_ERROR,
                    "out of file descriptors, not accepting for " << ACCEPT_PAUSE_MS
                        << " ms, error=" << m_acceptErrno << " ip_address="
                        << ipToString(m_address) << " port=" << m_port);
        if (m_tcp) m_tcp->pauseAccepting(this, ACCEPT_PAUSE_MS);
        return nullptr;
    }
    if (err) return XQ_TRACE(err);
    if (!socket) {
        XQ_ASSERT(socket != nullptr);
        return nullptr;
    }
    // The callback closes a socket it could not give an owner.
    if (socket->getOsSocket() == -1) return nullptr;
    // The registry logs its own failure.
    if (m_tcp) m_tcp->add(socket.get());
    return nullptr;
}

Ref<Exception> TcpListenSocket::close() {
    int64_t fd = getOsSocket();
    if (fd == -1) return XQ_ERROR(TransportErrors::BAD_SOCKET, StringValue());
    ::close(static_cast<int>(fd));
    m_osSocket.store(-1);
    return nullptr;
}

void TcpListenSocket::streamOut(std::ostream& out, Format, int indent) const {
    std::string p(indent > 0 ? indent : 0, '\t');
    out << p << "<TcpListenSocket>\n";
    out << p << "\t<ip_address> " << ipToString(m_address) << " </ip_address>\n";
    out << p << "\t<port> " << m_port << " </port>\n";
    out << p << "</TcpListenSocket>";
}

}  // namespace Core
