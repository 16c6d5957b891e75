#include "core/services/transport/tcp/TcpReader.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "core/concurrency/Lock.h"
#include "core/concurrency/SpinWait.h"
#include "core/model/InlineRun.h"
#include "core/services/transport/tcp/Tcp.h"

namespace Core {

namespace {
thread_local Tcp* t_registry = nullptr;
// A spinning reader looks at its socket once in this many pauses: a look is
// a system call, and each takes the socket's lock from the sender.
constexpr uint32_t LOOK_EVERY = 16;
}  // namespace

TcpReader::TcpReader(Tcp* tcp, TcpSocket* socket, int64_t descriptor)
    : m_tcp(tcp), m_socket(Ref<TcpSocket>::share(socket)), m_fd(static_cast<int>(descriptor)) {}

TcpReader::~TcpReader() = default;

Tcp* TcpReader::currentRegistry() { return t_registry; }

void TcpReader::run() {
    t_registry = m_tcp;
    bool delivered = false;
    for (;;) {
        // The buffer's free room belongs to this thread: the read lands
        // there before the lock is taken, as a blocking socket's would.
        char* target = nullptr;
        int want = 0;
        const bool direct = m_socket->getDirectRead(target, want);
        int n = 0;
        int error = 0;
        if (direct) {
            // Right after a delivery the peer is likely to send again soon
            // (a stream, or the next request of a round trip): looking for
            // it for a moment spares the sender waking this thread, which
            // costs it more than the frame itself on a virtual machine.
            // The look reads into this thread's own room, as the blocking
            // read below would.
            uint32_t looks = 0;
            const bool got = delivered && SpinWait::until([&] {
                if (looks++ % LOOK_EVERY != 0) return false;
                n = static_cast<int>(::recv(m_fd, target, static_cast<size_t>(want), MSG_DONTWAIT));
                error = n < 0 ? errno : 0;
                return !(n < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR));
            });
            if (!got) {
                do {
                    n = static_cast<int>(::recv(m_fd, target, static_cast<size_t>(want), 0));
                    error = n < 0 ? errno : 0;
                } while (n < 0 && error == EINTR);
            }
            delivered = n > 0;
        } else {
            // The buffer must grow first, which the locked path does.
            pollfd p;
            p.fd = m_fd;
            p.events = POLLIN;
            p.revents = 0;
            ::poll(&p, 1, -1);
        }
        // Receivers that allow it run what this delivers here, once the
        // registry's lock is let go: their own threads stay asleep.
        InlineRun::Scope deferred;
        LockGuard guard(m_tcp->getLock());
        // Closed while waiting (the close has told the owner already), or
        // the registry is stopping: nothing more is delivered, and stop
        // closes the socket.
        if (m_socket->getOsSocket() == -1 || !m_tcp->isRunning()) break;
        if (direct) m_socket->setPendingRead(n, error);
        Ref<Exception> err = m_socket->handlePollIn();
        m_socket->clearPendingRead();
        if (err) m_tcp->handleReadFailure(m_socket.get(), err);
    }
    m_socket->releaseReader();
    m_socket = nullptr;
    t_registry = nullptr;
    // The last use of the registry.
    m_tcp->readerDone();
}

}  // namespace Core
