#include "core/services/transport/tcp/TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <typeinfo>

#include "core/services/transport/TransportErrors.h"
#include "core/services/transport/tcp/Tcp.h"
#include "core/system/Log.h"

namespace Core {

namespace {
const StringValue MODULE("transport");

StringValue errnoMessage(int error) {
    std::ostringstream msg;
    msg << "error=" << error;
    return StringValue(msg.str());
}
}  // namespace

StringValue ipToString(uint64_t address) {
    std::ostringstream text;
    text << ((address >> 24) & 0xFF) << '.' << ((address >> 16) & 0xFF) << '.'
         << ((address >> 8) & 0xFF) << '.' << (address & 0xFF);
    return StringValue(text.str());
}

TcpSocket::TcpSocket(Tcp* tcp, int64_t descriptor, unsigned short listenPort, bool isBlocking,
                     Callback callback, unsigned long userData, uint32_t rxBufferSize,
                     bool isServerSide, const sockaddr_in* address)
    : Socket(tcp, descriptor),
      m_listenPort(listenPort),
      m_isServerSide(isServerSide),
      m_isBlocking(isBlocking),
      m_readyToReceive(false),
      m_connecting(false),
      m_callback(callback),
      m_userData(userData),
      m_rxBuffer(nullptr),
      m_rxBufferSize(rxBufferSize),
      m_rxDataLen(0),
      m_staticRxBuffer(nullptr),
      m_staticRxBufferSize(rxBufferSize),
      m_dynamicRxBuffer(nullptr),
      m_rxWanted(0),
      m_readAll(true),
      m_readLimit(0),
      m_capture(nullptr),
      m_captureLength(0),
      m_captureHeld(0),
      m_captureSize(0),
      m_hasReader(false),
      m_readerFd(-1),
      m_hasPendingRead(false),
      m_pendingRead(0),
      m_pendingErrno(0) {
    XQ_ASSERT(m_osSocket != -1);
    if (m_staticRxBufferSize < MIN_BUFFER_SIZE) {
        m_staticRxBufferSize = MIN_BUFFER_SIZE;
        m_rxBufferSize = MIN_BUFFER_SIZE;
    }
    XQ_LOG(MODULE, LogDefs::FINE, "using buffer size " << m_rxBufferSize);
    m_staticRxBuffer = static_cast<char*>(std::malloc(m_staticRxBufferSize));
    m_rxBuffer = m_staticRxBuffer;

    int fd = static_cast<int>(getOsSocket());
    if (isBlocking) {
        if (fd != -1) {
            int flags = fcntl(fd, F_GETFL, 0);
            fcntl(fd, F_SETFL, (flags == -1 ? 0 : flags) | O_NONBLOCK);
            int one = 1;
            int rc = setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
            if (rc != 0) XQ_LOG(MODULE, LogDefs::INFO, "error in setsockopt error=" << rc);
        }
        updateEndpoints(nullptr);
    } else {
        updateEndpoints(address);
    }
}

TcpSocket::~TcpSocket() {
    std::free(m_capture);
    std::free(m_staticRxBuffer);
    std::free(m_dynamicRxBuffer);
}

template <typename Write>
Ref<Exception> TcpSocket::writeLocked(Write write, int64_t& n) {
    n = -1;
    int error = 0;
    {
        std::lock_guard<std::mutex> guard(m_fdLock);
        int64_t fd = getOsSocket();
        if (fd == -1) return XQ_ERROR(TransportErrors::SOCKET_CLOSED, StringValue());
        n = write(static_cast<int>(fd));
        if (n < 0) error = errno;
    }
    if (n >= 0) return nullptr;
    if (error == EAGAIN || error == EWOULDBLOCK) {
        if (m_isBlocking) return nullptr;
        return XQ_ERROR(TransportErrors::SOCKET_WOULD_BLOCK, "WRITE");
    }
    XQ_LOG(MODULE, LogDefs::FINEST,
           "error=" << error << ", blocking=" << (m_isBlocking ? "true" : "false"));
    return XQ_ERROR(TransportErrors::SOCKET_SEND_ERROR, errnoMessage(error));
}

Ref<Exception> TcpSocket::send(const void* data, int length, int& sent) {
    sent = 0;
    int64_t n;
    Ref<Exception> err = writeLocked(
        [&](int fd) {
            return ::send(fd, data, length < 0 ? 0 : static_cast<size_t>(length),
                          MSG_NOSIGNAL | MSG_DONTWAIT);
        },
        n);
    if (n >= 0) sent = static_cast<int>(n);
    return err;
}

Ref<Exception> TcpSocket::sendv(const iovec* pieces, int count, uint64_t& sent) {
    sent = 0;
    if (typeid(*this) != typeid(TcpSocket)) {
        // A socket class that writes through its own send (a TLS socket) and
        // has no gather write of its own: piece by piece through send.
        for (int i = 0; i < count; ++i) {
            const char* data = static_cast<const char*>(pieces[i].iov_base);
            uint64_t length = pieces[i].iov_len;
            uint64_t done = 0;
            while (done < length) {
                uint64_t left = length - done;
                int written = 0;
                Ref<Exception> err =
                    send(data + done, static_cast<int>(left > 0x40000000u ? 0x40000000u : left),
                         written);
                if (err && sent == 0) return err;
                if (err || written <= 0) return nullptr;
                done += static_cast<uint64_t>(written);
                sent += static_cast<uint64_t>(written);
            }
        }
        return nullptr;
    }
    int64_t n;
    if (count == 1) {
        // One buffer: a plain send, without the message header to copy in.
        Ref<Exception> err = writeLocked(
            [&](int fd) {
                return ::send(fd, pieces[0].iov_base, pieces[0].iov_len, MSG_NOSIGNAL | MSG_DONTWAIT);
            },
            n);
        if (n >= 0) sent = static_cast<uint64_t>(n);
        return err;
    }
    Ref<Exception> err = writeLocked(
        [&](int fd) {
            msghdr message;
            std::memset(&message, 0, sizeof(message));
            message.msg_iov = const_cast<iovec*>(pieces);
            message.msg_iovlen = static_cast<size_t>(count < 0 ? 0 : count);
            return ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        },
        n);
    if (n >= 0) sent = static_cast<uint64_t>(n);
    return err;
}

Ref<Exception> TcpSocket::connect() { return nullptr; }

void TcpSocket::disconnect() {
    if (m_tcp) m_tcp->disconnect(this);
}

Ref<Exception> TcpSocket::init() { return nullptr; }

Ref<Exception> TcpSocket::handlePollIn() {
    Ref<Exception> err = receive();
    if (err) XQ_TRACE(err);
    return err;
}

void TcpSocket::setConnecting(bool connecting) {
    m_connecting = connecting;
    m_event.events = connecting ? (EPOLLIN | EPOLLOUT) : EPOLLIN;
}

Ref<Exception> TcpSocket::handlePollOut() {
    if (!m_connecting) return nullptr;
    int64_t fd = getOsSocket();
    if (fd == -1) return XQ_ERROR(TransportErrors::SOCKET_CLOSED, StringValue());
    int error = 0;
    socklen_t len = sizeof(error);
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    if (error == EINPROGRESS || error == EALREADY) return nullptr;
    if (error != 0) return XQ_ERROR(TransportErrors::SOCKET_CONNECT_ERROR, errnoMessage(error));
    setConnecting(false);
    // Only readability from now on; the registry re-arms the descriptor.
    if (m_tcp) XQ_RETURN_IF_ERROR(m_tcp->modify(this));
    updateEndpoints(nullptr);
    return receiveReconnectEvent();
}

int TcpSocket::handleRecv(int size, int flags) {
    return handleRecvTo(m_rxBuffer + m_rxDataLen, size, flags);
}

int TcpSocket::handleRecvTo(char* target, int size, int flags) {
    return static_cast<int>(::recv(static_cast<int>(getOsSocket()), target, size, flags));
}

int TcpSocket::readInto(char* target, int want) {
    if (m_hasPendingRead) {
        m_hasPendingRead = false;
        errno = m_pendingErrno;
        return m_pendingRead;
    }
    return handleRecvTo(target, want, MSG_DONTWAIT);
}

int64_t TcpSocket::attachReader() {
    std::lock_guard<std::mutex> guard(m_fdLock);
    int64_t fd = getOsSocket();
    if (fd == -1) return -1;
    int flags = fcntl(static_cast<int>(fd), F_GETFL, 0);
    if (flags == -1 || fcntl(static_cast<int>(fd), F_SETFL, flags & ~O_NONBLOCK) != 0) return -1;
    m_hasReader = true;
    m_readerFd = fd;
    return fd;
}

void TcpSocket::releaseReader() {
    std::lock_guard<std::mutex> guard(m_fdLock);
    if (!m_hasReader) return;
    m_hasReader = false;
    int fd = static_cast<int>(m_readerFd);
    m_readerFd = -1;
    if (getOsSocket() == -1) {
        ::close(fd);
        return;
    }
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, (flags == -1 ? 0 : flags) | O_NONBLOCK);
}

bool TcpSocket::hasReader() const {
    std::lock_guard<std::mutex> guard(m_fdLock);
    return m_hasReader;
}

bool TcpSocket::getDirectRead(char*& target, int& want) const {
    // The same choice as the first read of receive().
    if (m_capture) {
        if (m_captureHeld == m_captureSize) return false;
        uint32_t room = m_captureSize - m_captureHeld;
        want = room > 0x40000000u ? 0x40000000 : static_cast<int>(room);
        target = m_capture + m_captureHeld;
        return true;
    }
    uint32_t room = m_rxBufferSize - m_rxDataLen;
    if (room == 0) return false;
    want = room > 0x40000000u ? 0x40000000 : static_cast<int>(room);
    if (m_readLimit != 0 && uint32_t(want) > m_readLimit) want = static_cast<int>(m_readLimit);
    target = m_rxBuffer + m_rxDataLen;
    return true;
}

void TcpSocket::setPendingRead(int n, int error) {
    m_hasPendingRead = true;
    m_pendingRead = n;
    m_pendingErrno = error;
}

bool TcpSocket::beginCapture(uint32_t skip, uint32_t length) {
    if (m_capture || skip > m_rxDataLen || length == 0) return false;
    uint32_t held = m_rxDataLen - skip;
    if (held > length) held = length;
    // Room for what is here and as much again, never the whole declared
    // length up front.
    uint64_t size = uint64_t(held) * 2;
    if (size < READ_BATCH) size = READ_BATCH;
    if (size > length) size = length;
    char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
    if (!buffer) return false;
    std::memcpy(buffer, m_rxBuffer + skip, held);
    m_capture = buffer;
    m_captureLength = length;
    m_captureHeld = held;
    m_captureSize = static_cast<uint32_t>(size);
    clearRxData(skip + held);
    return true;
}

char* TcpSocket::takeCapture(uint32_t& length) {
    char* buffer = m_capture;
    length = m_captureHeld;
    m_capture = nullptr;
    m_captureLength = m_captureHeld = m_captureSize = 0;
    return buffer;
}

int TcpSocket::readCapture(int& want) {
    if (m_captureHeld == m_captureSize) {
        uint64_t size = uint64_t(m_captureSize) * 2;
        if (size > m_captureLength) size = m_captureLength;
        // realloc of a large block moves pages, not bytes.
        char* buffer = static_cast<char*>(std::realloc(m_capture, static_cast<size_t>(size)));
        if (!buffer) {
            errno = ENOMEM;
            return -1;
        }
        m_capture = buffer;
        m_captureSize = static_cast<uint32_t>(size);
    }
    uint32_t room = m_captureSize - m_captureHeld;
    want = room > 0x40000000u ? 0x40000000 : static_cast<int>(room);
    int n = readInto(m_capture + m_captureHeld, want);
    if (n > 0) m_captureHeld += static_cast<uint32_t>(n);
    return n;
}

Ref<Exception> TcpSocket::readFailure(int n, bool read, bool& drained) {
    int error = n < 0 ? errno : 0;
    if (error == EAGAIN || error == EWOULDBLOCK) {
        drained = true;
        // Bytes were read before: no failure.
        if (read) return nullptr;
        return XQ_ERROR(TransportErrors::SOCKET_WOULD_BLOCK, "READ");
    }
    // The peer closed (a read of 0, or a failure that names no error).
    if (error == 0) return XQ_ERROR(TransportErrors::SOCKET_CLOSED, StringValue());
    return XQ_ERROR(TransportErrors::SOCKET_RECV_ERROR, errnoMessage(error));
}

Ref<Exception> TcpSocket::receive() {
    if (getOsSocket() == -1) return XQ_ERROR(TransportErrors::SOCKET_CLOSED, StringValue());
    const bool readAll = m_readAll.load();
    for (int round = 0; round < MAX_READ_ROUNDS; ++round) {
        Ref<Exception> failure;
        bool read = false;
        bool drained = false;
        for (;;) {
            if (m_capture) {
                int want = 0;
                errno = 0;
                int n = readCapture(want);
                if (n <= 0) {
                    failure = readFailure(n, read, drained);
                    break;
                }
                read = true;
                // Complete: the owner takes it before anything else is read.
                if (m_captureHeld == m_captureLength) break;
                if (!readAll || n < want) {
                    drained = n < want;
                    break;
                }
                continue;
            }
            uint32_t room = m_rxBufferSize - m_rxDataLen;
            if (room == 0) {
                // Full: grow toward the frame the owner waits for, or, to take
                // more frames in one go, up to the read batch; never by more
                // than the bytes already held.
                uint32_t target = 0;
                if (m_rxWanted > m_rxBufferSize)
                    target = m_rxWanted;
                else if (readAll && m_rxBufferSize < READ_BATCH)
                    target = READ_BATCH;
                if (target != 0) {
                    uint32_t doubled = m_rxBufferSize > 0x7FFFFFFFu ? 0xFFFFFFFFu : m_rxBufferSize * 2;
                    if (target > doubled) target = doubled;
                    if (!growRxBuffer(target)) target = 0;
                }
                if (target == 0) break;
                room = m_rxBufferSize - m_rxDataLen;
            }
            // A single recv is bounded by what an int can report.
            int want = room > 0x40000000u ? 0x40000000 : static_cast<int>(room);
            bool limited = m_readLimit != 0 && uint32_t(want) > m_readLimit;
            if (limited) want = static_cast<int>(m_readLimit);
            m_readLimit = 0;
            errno = 0;
            int n = readInto(m_rxBuffer + m_rxDataLen, want);
            if (n <= 0) {
                failure = readFailure(n, read, drained);
                break;
            }
            m_rxDataLen += static_cast<uint32_t>(n);
            read = true;
            // A short read took all the kernel had.
            if (!readAll || n < want || limited) {
                drained = n < want;
                break;
            }
        }
        if (read && m_callback) {
            Ref<Exception> err = m_callback(EVENT_RECEIVE, this, m_userData);
            if (err) return XQ_TRACE(err);
        }
        if (failure) {
            // What came before the close has been delivered; a would-block
            // after bytes were read is no failure.
            if (read && failure->getRootCause() == TransportErrors::SOCKET_WOULD_BLOCK) return nullptr;
            return failure;
        }
        if (!read || drained || !readAll || getOsSocket() == -1) return nullptr;
    }
    return nullptr;
}

bool TcpSocket::growRxBuffer(uint32_t size) {
    if (size <= m_rxBufferSize) return true;
    if (m_rxBuffer == m_staticRxBuffer && size <= READ_BATCH) {
        char* buffer = static_cast<char*>(std::realloc(m_staticRxBuffer, size));
        if (!buffer) return false;
        m_staticRxBuffer = buffer;
        m_staticRxBufferSize = size;
        m_rxBuffer = buffer;
        m_rxBufferSize = size;
        return true;
    }
    if (m_rxBuffer == m_staticRxBuffer) {
        char* buffer = static_cast<char*>(std::malloc(size));
        if (!buffer) return false;
        std::memcpy(buffer, m_rxBuffer, m_rxDataLen);
        m_dynamicRxBuffer = buffer;
        m_rxBuffer = buffer;
        m_rxBufferSize = size;
        return true;
    }
    char* buffer = static_cast<char*>(std::realloc(m_dynamicRxBuffer, size));
    if (!buffer) return false;
    m_dynamicRxBuffer = buffer;
    m_rxBuffer = buffer;
    m_rxBufferSize = size;
    return true;
}

Ref<Exception> TcpSocket::close() {
    {
        std::lock_guard<std::mutex> guard(m_fdLock);
        int64_t fd = getOsSocket();
        if (fd == -1) return nullptr;
        if (m_hasReader) {
            // Wakes the reader; the number is released once it has left.
            ::shutdown(static_cast<int>(fd), SHUT_RDWR);
        } else {
            ::close(static_cast<int>(fd));
        }
        m_osSocket.store(-1, std::memory_order_release);
    }
    if (m_callback) {
        Ref<TcpSocket> self = Ref<TcpSocket>::share(this);
        m_callback(EVENT_DISCONNECT, this, m_userData);
    }
    return nullptr;
}

Ref<Exception> TcpSocket::receiveReconnectEvent() {
    if (m_callback) m_callback(EVENT_RECONNECT, this, m_userData);
    return nullptr;
}

void TcpSocket::clearRxData(uint32_t count) {
    uint32_t held = m_rxDataLen;
    if (count >= held || count == ENTIRE_BUFFER) {
        if (m_rxBuffer == m_staticRxBuffer) {
            m_rxDataLen = 0;
        } else {
            XQ_ASSERT(count == held || count == ENTIRE_BUFFER);
            disableDynamicBuffer();
        }
        return;
    }
    uint32_t left = held - count;
    if (m_rxBuffer == m_dynamicRxBuffer && left <= m_staticRxBufferSize) {
        // What is left fits the static buffer again: the large one goes.
        std::memcpy(m_staticRxBuffer, m_rxBuffer + count, left);
        std::free(m_dynamicRxBuffer);
        m_dynamicRxBuffer = nullptr;
        m_rxBuffer = m_staticRxBuffer;
        m_rxBufferSize = m_staticRxBufferSize;
        m_rxDataLen = left;
        return;
    }
    std::memmove(m_rxBuffer, m_rxBuffer + count, left);
    m_rxDataLen = left;
}

void TcpSocket::enableDynamicBuffer(uint32_t size) {
    if (m_rxBuffer != m_staticRxBuffer) {
        XQ_ASSERT(m_rxBuffer == m_staticRxBuffer);
        return;
    }
    if (size < m_rxDataLen) size = m_rxDataLen;
    char* buffer = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
    if (!buffer) return;  // stays on the static buffer; the owner fails the frame
    std::memcpy(buffer, m_rxBuffer, m_rxDataLen);
    m_dynamicRxBuffer = buffer;
    m_rxBuffer = buffer;
    m_rxBufferSize = size;
}

uint32_t TcpSocket::disableDynamicBuffer() {
    XQ_ASSERT(m_rxBuffer == m_dynamicRxBuffer);
    std::free(m_dynamicRxBuffer);
    m_dynamicRxBuffer = nullptr;
    m_rxDataLen = 0;
    m_rxBuffer = m_staticRxBuffer;
    m_rxBufferSize = m_staticRxBufferSize;
    return m_staticRxBufferSize;
}

void TcpSocket::updateEndpoints(const sockaddr_in* address) {
    int fd = static_cast<int>(getOsSocket());
    sockaddr_in peer;
    socklen_t len = sizeof(peer);
    std::memset(&peer, 0, sizeof(peer));
    uint32_t remoteIp = 0;
    unsigned remotePort = 0;
    if (fd != -1 && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0) {
        remoteIp = ntohl(peer.sin_addr.s_addr);
        remotePort = ntohs(peer.sin_port);
    } else if (address) {
        remoteIp = ntohl(address->sin_addr.s_addr);
        remotePort = ntohs(address->sin_port);
    }
    sockaddr_in local;
    len = sizeof(local);
    std::memset(&local, 0, sizeof(local));
    uint32_t localIp = 0;
    unsigned localPort = 0;
    if (fd != -1 && getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
        localIp = ntohl(local.sin_addr.s_addr);
        localPort = ntohs(local.sin_port);
    }
    std::ostringstream l, r;
    l << ipToString(localIp) << ':' << localPort;
    r << ipToString(remoteIp) << ':' << remotePort;
    m_localEndpoint = StringValue(l.str());
    m_remoteEndpoint = StringValue(r.str());
}

StringValue TcpSocket::getEndpointsAsString() const {
    std::string text = m_localEndpoint.str();
    text += m_isServerSide ? " <-- " : " --> ";
    text += m_remoteEndpoint.str();
    return StringValue(text);
}

void TcpSocket::streamOut(std::ostream& out, Format, int indent) const {
    std::string p(indent > 0 ? indent : 0, '\t');
    out << p << "<TcpSocket>\n";
    out << p << "\t<server_side> " << (m_isServerSide ? "true" : "false") << " </server_side>\n";
    out << p << "\t<listen_port> " << m_listenPort << " </listen_port>\n";
    int fd = static_cast<int>(getOsSocket());
    sockaddr_in addr;
    socklen_t len = sizeof(addr);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        out << p << "\t<error> " << errno << " </error>\n";
    } else {
        out << p << "\t<local_ip> " << ipToString(ntohl(addr.sin_addr.s_addr)) << " </local_ip>\n";
        out << p << "\t<local_port> " << ntohs(addr.sin_port) << " </local_port>\n";
    }
    len = sizeof(addr);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        out << p << "\t<error> " << errno << " </error>\n";
    } else {
        out << p << "\t<remote_ip> " << ipToString(ntohl(addr.sin_addr.s_addr))
            << " </remote_ip>\n";
        out << p << "\t<remote_port> " << ntohs(addr.sin_port) << " </remote_port>\n";
    }
    out << p << "</TcpSocket>";
}

}  // namespace Core
