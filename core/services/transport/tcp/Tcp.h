#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include <netinet/in.h>

#include "core/collection/TList.h"
#include "core/collection/TVector.h"
#include "core/concurrency/Mutex.h"
#include "core/concurrency/Semaphore.h"
#include "core/lang/Exception.h"
#include "core/services/transport/tcp/TcpSocket.h"

namespace Core {

class Controller;
class ServerToken;
class Token;
class X509Identity;
class TcpListenSocket;
class TcpThread;

// The socket registry of one TCP transport: every open socket of the
// transport, and the poll thread that hands each readable socket of its
// epoll set to its own read handler. One thread reads every connection, so
// one thread looking for the next frame for a moment (see select) serves
// them all; with XQ_TCP_READERS=1 in the environment a connected socket
// added while the registry runs gets a reader thread of its own (TcpReader)
// instead. Opens listening sockets for
// servers and outgoing connections for unicast connections.
//
// Lock order: this registry's lock, then a connection's send lock (a
// receiver answering on the poll thread), then the transport's
// connection-list lock. Callbacks run on the poll thread or a reader with
// this lock held; it is recursive, so they may call add and disconnect.
class Tcp {
public:
    static constexpr int32_t WAIT_FOREVER = -1;
    static constexpr int MAX_EVENTS = 20;
    static constexpr int64_t LIMIT_LOG_INTERVAL_MS = 300000;

    Tcp();
    // Does what stop does when it was not called: no descriptor outlives
    // the registry.
    ~Tcp();
    Tcp(const Tcp&) = delete;
    Tcp& operator=(const Tcp&) = delete;

    Ref<Exception> start();
    // Ends the poll thread, then closes every connected socket (each owner
    // sees EVENT_DISCONNECT) and every listening socket, and waits a while for
    // the readers to end. A pass still running (the thread outlasted the
    // wait) keeps them alive until it ends.
    Ref<Exception> stop();

    // A listening socket on ip:port whose accepted sockets get the callback,
    // user data and receive-buffer size. boundPort, when given, receives the
    // port bound (the kernel's choice for port 0).
    Ref<Exception> open(unsigned int ip, unsigned short port, TcpSocket::Callback callback,
                        unsigned long userData, unsigned long rxBufferSize,
                        Controller* controller, ServerToken* serverToken, bool remote,
                        unsigned short* boundPort = nullptr);
    // An outgoing connection. With noBlock the connect does not wait: connected
    // is set to 1 when the kernel completed it at once; otherwise the socket
    // reports EVENT_RECONNECT once the connect completes, or closes when it fails.
    Ref<Exception> connect(Ref<TcpSocket>& socket, unsigned int ip, unsigned short port,
                           TcpSocket::Callback callback, unsigned long userData,
                           unsigned long rxBufferSize, unsigned short noBlock,
                           Controller* controller, Token* token, X509Identity* identity,
                           unsigned int* connected);
    // Bound of a blocking connect, in milliseconds (default
    // DEFAULT_CONNECT_TIMEOUT_MS); past it the connect fails.
    static constexpr int32_t DEFAULT_CONNECT_TIMEOUT_MS = 5000;
    void setConnectTimeout(int32_t ms) { m_connectTimeoutMs.store(ms); }
    int32_t getConnectTimeout() const { return m_connectTimeoutMs.load(); }
    // Registers a connected socket, which gets a reader of its own when the
    // registry runs and polling otherwise; the caller holds the registry's lock.
    Ref<Exception> add(TcpSocket* socket);
    // Closes and drops a registered socket; others are left alone.
    void disconnect(TcpSocket* socket);
    // Closes and unregisters every listening socket opened with this callback
    // data (a server going away): when it returns, no pass runs or will run
    // a callback with that data.
    void closeListenSockets(unsigned long userData);
    // Re-arms a registered socket with its current event mask; a connected
    // socket of a running registry goes to a reader of its own instead.
    Ref<Exception> modify(Socket* socket);
    // Stops polling a listening socket for ms milliseconds; the first pass
    // after that arms it again.
    void pauseAccepting(TcpListenSocket* socket, int64_t ms);
    // One poll pass. After a pass that read, the next looks for events a
    // moment before it waits: the peer of a round trip answers soon, and
    // a wait costs the sender a wake-up of this thread.
    Ref<Exception> select(int timeout);
    // What a failed read of socket means (the caller holds the lock): the
    // socket is dropped when its peer is gone or sent what cannot be read.
    void handleReadFailure(Socket* socket, const Ref<Exception>& err);
    // For a reader that has ended: its last use of the registry.
    void readerDone();
    uint64_t getReaderCount() const;
    // Between start and the start of stop.
    bool isRunning() const { return m_running.load(); }

    void logTcpSocketLimit();
    // This host's IPv4 addresses (host byte order).
    static TVector<unsigned long> getIpAddresses();
    void close(unsigned int ip, unsigned short port);

    Mutex* getLock() const { return m_lock.get(); }
    uint64_t getSocketCount() const { return m_socketCount.load(); }
    uint64_t getListenSocketCount() const { return m_listenSocketCount.load(); }
    // For the poll thread: waits until something is registered or stop is asked.
    void waitForWork(int32_t timeout);
    // Interrupts a waiting poll pass.
    void wakeUp();

private:
    // connect(2) on a blocking descriptor, waiting at most timeoutMs; 0 or -1
    // with errno, as connect(2).
    static int blockingConnect(int fd, const sockaddr_in& addr, int32_t timeoutMs);
    void removeLocked(Socket* socket);
    // What stop does under the lock: closes and unregisters every socket.
    void closeAllLocked();
    void releaseEntry(Socket* socket);
    // Drops released sockets and destroys closed listening sockets; the
    // caller holds the lock and no pass holds events for them.
    void dropReleasedLocked();
    // Arms again the listening sockets whose pause has ended.
    void resumeAcceptingLocked();
    // Gives socket a reader thread; false when it stays with the poll thread.
    bool startReader(TcpSocket* socket);
    // Waits at most ms (forever when negative) for every reader but the
    // calling one to end.
    void waitForReaders(int64_t ms);

    Ref<TcpThread> m_thread;
    Ref<Mutex> m_lock;
    TList<TcpListenSocket*> m_listenSockets;
    TList<Ref<TcpSocket>> m_sockets;
    int64_t m_lastLimitLogTime;
    int m_epollFd;
    TList<Ref<TcpSocket>> m_releasedSockets;
    // Listening sockets closed by stop while a pass may still hold events for
    // them; destroyed when that pass ends (or with the registry).
    TList<TcpListenSocket*> m_closedListenSockets;
    // A pass is between its wait and its end: what it may have fetched must
    // stay alive until then.
    std::atomic<bool> m_inPass;
    // Counts read by the poll thread without the lock.
    std::atomic<uint64_t> m_socketCount;
    std::atomic<uint64_t> m_listenSocketCount;
    int m_wakeFd;
    Ref<Semaphore> m_work;
    std::atomic<int32_t> m_connectTimeoutMs{DEFAULT_CONNECT_TIMEOUT_MS};
    // Between start and stop, added sockets get readers (when used).
    std::atomic<bool> m_running{false};
    // Connected sockets get reader threads (XQ_TCP_READERS=1).
    const bool m_useReaders;
    // The last pass handled events (the poll thread's own).
    bool m_lastPassRead = false;
    // Readers that have not ended yet.
    mutable std::mutex m_readersLock;
    std::condition_variable m_readersGone;
    uint64_t m_readers = 0;
};

}  // namespace Core
