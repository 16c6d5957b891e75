#include "core/services/transport/tcp/Tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <typeinfo>

#include "core/concurrency/SpinWait.h"
#include "core/lang/CoreErrors.h"
#include "core/model/InlineRun.h"
#include "core/services/transport/TransportErrors.h"
#include "core/services/transport/tcp/TcpListenSocket.h"
#include "core/services/transport/tcp/TcpReader.h"
#include "core/services/transport/tcp/TcpSocketFactory.h"
#include "core/services/transport/tcp/TcpThread.h"
#include "core/system/Log.h"
#include "core/time/Clock.h"

namespace Core {

namespace {
const StringValue MODULE("transport");

// A spinning poll thread looks for events once in this many pauses.
constexpr uint32_t LOOK_EVERY = 16;

bool readersByDefault() {
    const char* set = ::getenv("XQ_TCP_READERS");
    return set && std::strcmp(set, "1") == 0;
}

const char* const EPOLL_REGISTER_FAILURE = "Unable to register socket with epoll";
// How long stop waits for readers still inside a receiver.
const int64_t READER_STOP_WAIT_MS = 500;

StringValue endpointMessage(const char* prefix, unsigned int ip, unsigned short port) {
    std::ostringstream msg;
    msg << prefix << "ip_address=" << ipToString(ip) << " port=" << port;
    return StringValue(msg.str());
}
}  // namespace

Tcp::Tcp()
    : m_lastLimitLogTime(0),
      m_epollFd(-1),
      m_inPass(false),
      m_socketCount(0),
      m_listenSocketCount(0),
      m_wakeFd(-1),
      m_work(new Semaphore()),
      m_useReaders(readersByDefault()) {
    m_epollFd = epoll_create1(EPOLL_CLOEXEC);
    XQ_ASSERT(m_epollFd != -1);
    // The wake-up descriptor lets stop end a waiting pass at once; its data
    // word is null, which no socket has.
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_epollFd != -1 && m_wakeFd != -1) {
        epoll_event ev;
        std::memset(&ev, 0, sizeof(ev));
        ev.events = EPOLLIN;
        ev.data.ptr = nullptr;
        epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_wakeFd, &ev);
    }
    m_thread = new TcpThread(this);
    m_lock = new Mutex();
}

Tcp::~Tcp() {
    // Released without stop: close what is still open, or the ports stay
    // bound. stop() may be called again; it finds the lists empty.
    stop();
    // A started thread must be gone before the lists and the epoll set are:
    // after the bounded wait of stop, wait for it to end (a pass may still be
    // running). Joining fails harmlessly for a thread never started or
    // already joined; the poll thread itself does not wait for itself.
    if (m_thread && Thread::thisThread() != m_thread.get()) m_thread->join();
    // Readers use the lock until they end.
    waitForReaders(-1);
    for (auto it = m_closedListenSockets.begin(); it != m_closedListenSockets.end(); ++it)
        delete *it;
    m_closedListenSockets.clear();
    m_releasedSockets.clear();
    m_sockets.clear();
    m_listenSockets.clear();
    m_socketCount = 0;
    m_listenSocketCount = 0;
    m_lock = nullptr;
    m_thread = nullptr;
    if (m_epollFd != -1) ::close(m_epollFd);
    if (m_wakeFd != -1) ::close(m_wakeFd);
}

Ref<Exception> Tcp::start() {
    m_thread->setName("Tcp");
    XQ_RETURN_IF_ERROR(m_thread->start(1048576, Thread::PRIORITY_NORMAL));
    m_running = true;
    return nullptr;
}

Ref<Exception> Tcp::stop() {
    m_running = false;
    XQ_RETURN_IF_ERROR(m_thread->stop());
    {
        LockGuard guard(m_lock.get());
        closeAllLocked();
    }
    // The closes woke the readers; they end once they have the lock.
    waitForReaders(READER_STOP_WAIT_MS);
    return nullptr;
}

void Tcp::closeAllLocked() {
    // Detach the list first: the disconnect callbacks may call back into the
    // registry.
    TList<Ref<TcpSocket>> sockets;
    while (!m_sockets.empty()) {
        sockets.push_back(m_sockets.front());
        m_releasedSockets.push_back(m_sockets.front());
        m_sockets.pop_front();
    }
    for (auto it = sockets.begin(); it != sockets.end(); ++it) {
        TcpSocket* socket = it->get();
        int64_t fd = socket->getOsSocket();
        if (fd != -1) epoll_ctl(m_epollFd, EPOLL_CTL_DEL, static_cast<int>(fd), socket->getEvent());
        socket->close();
    }
    m_socketCount = 0;
    for (auto it = m_listenSockets.begin(); it != m_listenSockets.end(); ++it) {
        TcpListenSocket* socket = *it;
        int64_t fd = socket->getOsSocket();
        if (fd != -1) epoll_ctl(m_epollFd, EPOLL_CTL_DEL, static_cast<int>(fd), socket->getEvent());
        socket->close();
        m_closedListenSockets.push_back(socket);
    }
    m_listenSockets.clear();
    m_listenSocketCount = 0;
    // A poll thread that outlasted the wait above may have fetched events for
    // these sockets and wait for the lock: they go when its pass ends.
    if (!m_inPass.load()) dropReleasedLocked();
}

bool Tcp::startReader(TcpSocket* socket) {
    // Sockets of other classes read through their own hooks, and a connect
    // in progress waits for writability: both stay with the poll thread.
    if (!m_useReaders || !m_running.load() || socket->isConnecting() ||
        typeid(*socket) != typeid(TcpSocket))
        return false;
    int64_t fd = socket->attachReader();
    if (fd == -1) return false;
    Ref<TcpReader> reader(new TcpReader(this, socket, fd));
    reader->setName("TcpReader");
    {
        std::lock_guard<std::mutex> guard(m_readersLock);
        ++m_readers;
    }
    if (reader->start(TcpReader::STACK_SIZE, Thread::PRIORITY_NORMAL)) {
        socket->releaseReader();
        std::lock_guard<std::mutex> guard(m_readersLock);
        --m_readers;
        return false;
    }
    reader->detach();
    return true;
}

void Tcp::readerDone() {
    // Notified under the lock: once the waiter sees the count, this thread
    // no longer touches the registry.
    std::lock_guard<std::mutex> guard(m_readersLock);
    --m_readers;
    m_readersGone.notify_all();
}

uint64_t Tcp::getReaderCount() const {
    std::lock_guard<std::mutex> guard(m_readersLock);
    return m_readers;
}

void Tcp::waitForReaders(int64_t ms) {
    const uint64_t own = TcpReader::currentRegistry() == this ? 1 : 0;
    std::unique_lock<std::mutex> guard(m_readersLock);
    auto gone = [&] { return m_readers <= own; };
    if (ms < 0)
        m_readersGone.wait(guard, gone);
    else
        m_readersGone.wait_for(guard, std::chrono::milliseconds(ms), gone);
}

Ref<Exception> Tcp::open(unsigned int ip, unsigned short port, TcpSocket::Callback callback,
                         unsigned long userData, unsigned long rxBufferSize,
                         Controller* controller, ServerToken* serverToken, bool remote,
                         unsigned short* boundPort) {
    TcpListenSocket* socket = nullptr;
    XQ_RETURN_IF_ERROR(TcpSocketFactory::createServerSocket(socket, this, controller, serverToken));
    Ref<Exception> err = socket->init(ip, port, remote);
    if (err) {
        delete socket;
        return XQ_TRACE(err);
    }
    err = socket->listen(ip, port, 128, callback, userData, rxBufferSize);
    if (err) {
        StringValue cause = err->getLastCause();
        StringValue msg;
        if (cause == "security_init_failure" || cause == "invalid_discovery_url")
            msg = err->getLastMsg();
        if (socket->getOsSocket() != -1) socket->close();
        delete socket;
        if (msg.isEmpty()) msg = endpointMessage("", ip, port);
        err->addExceptionFrame(StringValue(), msg, XQ_FILE, __LINE__, __func__);
        return err;
    }
    if (boundPort) *boundPort = socket->getPort();
    LockGuard guard(m_lock.get());
    m_listenSockets.push_back(socket);
    m_listenSocketCount = m_listenSockets.size();
    if (epoll_ctl(m_epollFd, EPOLL_CTL_ADD, static_cast<int>(socket->getOsSocket()),
                  socket->getEvent()) != 0) {
        return XQ_ERROR(EPOLL_REGISTER_FAILURE, StringValue());
    }
    m_work->give();
    return nullptr;
}

int Tcp::blockingConnect(int fd, const sockaddr_in& addr, int32_t timeoutMs) {
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, (flags == -1 ? 0 : flags) | O_NONBLOCK);
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    if (rc != 0 && errno == EINPROGRESS) {
        const int64_t deadline = Clock::getTime() + (timeoutMs > 0 ? timeoutMs : 0);
        int n = 0;
        for (;;) {
            pollfd p;
            p.fd = fd;
            p.events = POLLOUT;
            p.revents = 0;
            const int64_t left = deadline - Clock::getTime();
            n = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        if (n == 0) {
            errno = ETIMEDOUT;
            rc = -1;
        } else if (n > 0) {
            int soError = 0;
            socklen_t len = sizeof(soError);
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
            rc = soError == 0 ? 0 : -1;
            if (soError != 0) errno = soError;
        }
    }
    const int saved = errno;
    fcntl(fd, F_SETFL, flags == -1 ? 0 : flags);
    errno = saved;
    return rc;
}

Ref<Exception> Tcp::connect(Ref<TcpSocket>& out, unsigned int ip, unsigned short port,
                            TcpSocket::Callback callback, unsigned long userData,
                            unsigned long rxBufferSize, unsigned short noBlock,
                            Controller* controller, Token* token, X509Identity* identity,
                            unsigned int* connected) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd == -1)
        return XQ_ERROR(TransportErrors::SOCKET_SOCKET_ERROR, endpointMessage("", ip, port));
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (noBlock != 0) {
        int flags = fcntl(fd, F_GETFL, 0);
        fcntl(fd, F_SETFL, (flags == -1 ? 0 : flags) | O_NONBLOCK);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    }
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(ip);
    addr.sin_port = htons(port);
    int rc;
    int connectErrno = 0;
    if (noBlock == 0) {
        // A blocking connect waits at most the connect time-out: an address
        // that drops packets must not hold the caller for the kernel's minutes.
        rc = blockingConnect(fd, addr, m_connectTimeoutMs.load());
        connectErrno = rc == 0 ? 0 : errno;
    } else {
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        connectErrno = rc == 0 ? 0 : errno;
    }
    if (rc != 0 && noBlock == 0) {
        ::close(fd);
        return XQ_ERROR(TransportErrors::SOCKET_CONNECT_ERROR,
                        endpointMessage("blocking connect: ", ip, port));
    }
    if (noBlock != 0 && rc != 0 && connectErrno != EINPROGRESS) {
        ::close(fd);
        return XQ_ERROR(TransportErrors::SOCKET_CONNECT_ERROR,
                        endpointMessage("nonblocking connect: ", ip, port));
    }

    Ref<TcpSocket> socket;
    Ref<Exception> err = TcpSocketFactory::createClientSocket(
        socket, this, fd, port, noBlock != 1, callback, userData,
        static_cast<uint32_t>(rxBufferSize > 0xFFFFFFFFul ? 0xFFFFFFFFul : rxBufferSize), false,
        nullptr, nullptr, controller, token, identity);
    if (err) {
        ::close(fd);
        return XQ_TRACE(err);
    }
    err = socket->init();
    if (err) {
        socket->close();
        return XQ_TRACE(err);
    }
    if (token) {
        if (noBlock != 0) {
            pollfd p;
            p.fd = fd;
            p.events = POLLOUT;
            p.revents = 0;
            int n = ::poll(&p, 1, 750);
            if (n <= 0 || !(p.revents & POLLOUT)) {
                socket->close();
                return XQ_ERROR("secure_socket_connect_failure", "Socket not ready");
            }
        }
        XQ_RETURN_IF_ERROR(socket->connect());
    }
    if (noBlock != 0) {
        if (rc == 0) {
            if (connected) *connected = 1;
        } else {
            // Completion is reported by the poll thread through EVENT_RECONNECT.
            socket->setConnecting(true);
        }
    }
    {
        LockGuard guard(m_lock.get());
        err = add(socket.get());
        if (err) {
            // Not handed out: the registry drops it again.
            disconnect(socket.get());
            return XQ_TRACE(err);
        }
    }
    out = socket;
    return nullptr;
}

Ref<Exception> Tcp::add(TcpSocket* socket) {
    LockGuard guard(m_lock.get());
    m_sockets.push_back(Ref<TcpSocket>::share(socket));
    m_socketCount = m_sockets.size();
    int64_t fd = socket->getOsSocket();
    if (startReader(socket)) {
        if (m_sockets.size() > 1024) logTcpSocketLimit();
        return nullptr;
    }
    if (epoll_ctl(m_epollFd, EPOLL_CTL_ADD, static_cast<int>(fd), socket->getEvent()) != 0) {
        XQ_LOG_CODE(MODULE, LogDefs::ERROR, CoreErrors::UNHANDLED_ERROR,
                    "Unable to register socket with epoll: " << fd);
        return XQ_ERROR(EPOLL_REGISTER_FAILURE, StringValue());
    }
    if (m_sockets.size() > 1024) logTcpSocketLimit();
    m_work->give();
    return nullptr;
}

Ref<Exception> Tcp::modify(Socket* socket) {
    LockGuard guard(m_lock.get());
    int64_t fd = socket->getOsSocket();
    if (fd == -1) return XQ_ERROR(TransportErrors::SOCKET_CLOSED, StringValue());
    // A connect that has completed: the socket's own reader takes over.
    TcpSocket* connected = dynamic_cast<TcpSocket*>(socket);
    if (connected && startReader(connected)) {
        epoll_ctl(m_epollFd, EPOLL_CTL_DEL, static_cast<int>(fd), socket->getEvent());
        return nullptr;
    }
    if (epoll_ctl(m_epollFd, EPOLL_CTL_MOD, static_cast<int>(fd), socket->getEvent()) != 0)
        return XQ_ERROR(EPOLL_REGISTER_FAILURE, StringValue());
    return nullptr;
}

void Tcp::pauseAccepting(TcpListenSocket* socket, int64_t ms) {
    LockGuard guard(m_lock.get());
    int64_t fd = socket->getOsSocket();
    if (fd == -1) return;
    epoll_event quiet;
    std::memset(&quiet, 0, sizeof(quiet));
    quiet.data.ptr = static_cast<Socket*>(socket);
    epoll_ctl(m_epollFd, EPOLL_CTL_MOD, static_cast<int>(fd), &quiet);
    socket->setPausedUntil(Clock::getTime() + ms);
}

void Tcp::resumeAcceptingLocked() {
    int64_t now = 0;
    for (auto it = m_listenSockets.begin(); it != m_listenSockets.end(); ++it) {
        TcpListenSocket* socket = *it;
        if (socket->getPausedUntil() == 0) continue;
        if (now == 0) now = Clock::getTime();
        if (now < socket->getPausedUntil()) continue;
        socket->setPausedUntil(0);
        int64_t fd = socket->getOsSocket();
        if (fd != -1)
            epoll_ctl(m_epollFd, EPOLL_CTL_MOD, static_cast<int>(fd), socket->getEvent());
    }
}

void Tcp::disconnect(TcpSocket* socket) {
    XQ_ASSERT(socket != nullptr);
    if (!socket) return;
    LockGuard guard(m_lock.get());
    for (auto it = m_sockets.begin(); it != m_sockets.end(); ++it) {
        if (it->get() == socket) {
            Ref<TcpSocket> held = *it;
            socket->close();
            // close() may have run callbacks that changed the list: look again.
            releaseEntry(socket);
            return;
        }
    }
}

void Tcp::closeListenSockets(unsigned long userData) {
    LockGuard guard(m_lock.get());
    for (auto it = m_listenSockets.begin(); it != m_listenSockets.end();) {
        TcpListenSocket* socket = *it;
        if (socket->getCallbackData() != userData) {
            ++it;
            continue;
        }
        int64_t fd = socket->getOsSocket();
        if (fd != -1) {
            epoll_ctl(m_epollFd, EPOLL_CTL_DEL, static_cast<int>(fd), socket->getEvent());
            socket->close();
        }
        // A pass may hold an event for it: it goes when that pass ends.
        m_closedListenSockets.push_back(socket);
        it = m_listenSockets.erase(it);
    }
    m_listenSocketCount = m_listenSockets.size();
    if (!m_inPass.load()) dropReleasedLocked();
}

void Tcp::releaseEntry(Socket* socket) {
    for (auto it = m_sockets.begin(); it != m_sockets.end(); ++it) {
        if (static_cast<Socket*>(it->get()) == socket) {
            m_releasedSockets.push_back(*it);
            m_sockets.erase(it);
            m_socketCount = m_sockets.size();
            return;
        }
    }
}

void Tcp::removeLocked(Socket* socket) {
    int64_t fd = socket->getOsSocket();
    if (fd != -1) epoll_ctl(m_epollFd, EPOLL_CTL_DEL, static_cast<int>(fd), socket->getEvent());
    socket->close();
    releaseEntry(socket);
}

Ref<Exception> Tcp::select(int timeout) {
    if (timeout < -1) XQ_ASSERT(timeout == WAIT_FOREVER || timeout >= 0);
    epoll_event events[MAX_EVENTS];
    m_inPass = true;
    int n = 0;
    uint32_t looks = 0;
    // A look is a system call: one in LOOK_EVERY rounds of the spin.
    const bool found = m_lastPassRead && timeout != 0 && SpinWait::until([&] {
        if (looks++ % LOOK_EVERY != 0) return false;
        n = epoll_wait(m_epollFd, events, MAX_EVENTS, 0);
        return n != 0;
    });
    if (!found) n = epoll_wait(m_epollFd, events, MAX_EVENTS, timeout);
    m_lastPassRead = n > 0;
    if (n == -1) {
        int error = errno;
        LockGuard guard(m_lock.get());
        dropReleasedLocked();
        m_inPass = false;
        std::ostringstream msg;
        msg << "select failure, errno=" << error;
        return XQ_ERROR(TransportErrors::SELECT_FAILURE, StringValue(msg.str()));
    }
    // Receivers that allow it run what this pass delivers here, once the
    // lock is let go, instead of waking their threads.
    InlineRun::Scope deferred;
    LockGuard guard(m_lock.get());
    resumeAcceptingLocked();
    for (int i = 0; i < n; ++i) {
        Socket* socket = static_cast<Socket*>(events[i].data.ptr);
        uint32_t mask = events[i].events;
        if (!socket) {
            uint64_t count;
            while (::read(m_wakeFd, &count, sizeof(count)) > 0) {
            }
            continue;
        }
        // Closed earlier in this pass or while the pass waited for the lock
        // (a server gone, a connection dropped): nothing to read, and a
        // connected socket still listed leaves the list.
        if (socket->getOsSocket() == -1) {
            releaseEntry(socket);
            continue;
        }
        if (!(mask & (EPOLLIN | EPOLLOUT))) {
            // An error or hang-up without data: nothing to read.
            removeLocked(socket);
            continue;
        }
        Ref<Exception> err;
        if (mask & EPOLLOUT) err = socket->handlePollOut();
        // A socket handed to its reader in this pass is read there only.
        if (!err && (mask & EPOLLIN) && !socket->hasReader()) err = socket->handlePollIn();
        if (err) handleReadFailure(socket, err);
    }
    dropReleasedLocked();
    m_inPass = false;
    return nullptr;
}

void Tcp::handleReadFailure(Socket* socket, const Ref<Exception>& err) {
    StringValue last = err->getLastCause();
    StringValue root = err->getRootCause();
    if (last == "secure_socket_connect_failure") {
        XQ_LOG_CODE(MODULE, LogDefs::ERROR, last, err->getLastMsg());
    } else if (root == TransportErrors::SOCKET_RECV_ERROR ||
               root == TransportErrors::SOCKET_CLOSED ||
               root == CoreErrors::DESERIALIZE_FAILURE ||
               root == TransportErrors::SOCKET_CONNECT_ERROR) {
        removeLocked(socket);
    } else if (root == TransportErrors::SOCKET_WOULD_BLOCK) {
        // Nothing to read after all.
    } else {
        XQ_LOG_CODE(MODULE, LogDefs::ERROR, CoreErrors::UNHANDLED_ERROR, "\n" << err->toString());
    }
}

void Tcp::dropReleasedLocked() {
    m_releasedSockets.clear();
    for (auto it = m_closedListenSockets.begin(); it != m_closedListenSockets.end(); ++it)
        delete *it;
    m_closedListenSockets.clear();
}

void Tcp::logTcpSocketLimit() {
    int64_t now = Clock::getTime();
    if (m_lastLimitLogTime != 0 && now - m_lastLimitLogTime < LIMIT_LOG_INTERVAL_MS) return;
    m_lastLimitLogTime = now;
    XQ_LOG_CODE(MODULE, LogDefs::ERROR, CoreErrors::OUT_OF_BOUNDS,
                "tcp opened more than 1024 sockets");
}

TVector<unsigned long> Tcp::getIpAddresses() {
    TVector<unsigned long> out;
    char name[256];
    if (gethostname(name, sizeof(name)) != 0) return out;
    name[sizeof(name) - 1] = '\0';
    hostent* host = gethostbyname(name);
    if (!host || host->h_addrtype != AF_INET) return out;
    for (char** p = host->h_addr_list; p && *p; ++p) {
        in_addr a;
        std::memcpy(&a, *p, sizeof(a));
        out.push_back(static_cast<unsigned long>(ntohl(a.s_addr)));
    }
    return out;
}

void Tcp::close(unsigned int, unsigned short) {}

void Tcp::waitForWork(int32_t timeout) { m_work->tryTake(timeout); }

void Tcp::wakeUp() {
    m_work->give();
    if (m_wakeFd != -1) {
        uint64_t one = 1;
        ssize_t ignored = ::write(m_wakeFd, &one, sizeof(one));
        (void)ignored;
    }
}

}  // namespace Core
