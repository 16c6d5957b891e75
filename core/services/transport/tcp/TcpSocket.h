#pragma once

#include <netinet/in.h>
#include <sys/uio.h>

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <mutex>

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/services/transport/tcp/Socket.h"

namespace Core {

class Tcp;
class TcpSocket;

// One connected TCP descriptor with its receive buffer. The registry's poll
// thread, or a reader thread of the socket's own (TcpReader), reads into the
// buffer and reports what happens to the descriptor to the owner through the
// callback, always under the registry's lock; the owner consumes the buffer
// inside the receive event, and may have one large body read into a buffer of
// its own. Senders on other threads write one block or one gather write at a
// time; they never wait for room, also on a descriptor a reader has made
// blocking.
class TcpSocket : public Object, public Socket {
public:
    enum Event : int32_t {
        EVENT_ACCEPT = 1,
        EVENT_DISCONNECT = 2,
        EVENT_RECONNECT = 3,
        EVENT_RECEIVE = 4,
    };

    typedef Ref<Exception> (*Callback)(Event event, TcpSocket* socket, unsigned long userData);

    static constexpr uint32_t ENTIRE_BUFFER = 0xFFFFFFFFu;
    static constexpr uint32_t MIN_BUFFER_SIZE = 128;
    // What the buffer may grow to for reading many frames at once.
    static constexpr uint32_t READ_BATCH = 65536;
    static constexpr int MAX_READ_ROUNDS = 16;

    // isBlocking: the descriptor comes in blocking mode (a blocking connect or
    // an accept) and is made non-blocking here. address: the peer, used when
    // the descriptor cannot tell it; may be null.
    TcpSocket(Tcp* tcp, int64_t descriptor, unsigned short listenPort, bool isBlocking,
              Callback callback, unsigned long userData, uint32_t rxBufferSize,
              bool isServerSide, const sockaddr_in* address);
    ~TcpSocket() override;

    // One send() of length bytes; sent tells how many went out (possibly fewer).
    virtual Ref<Exception> send(const void* data, int length, int& sent);
    // One gather write of count pieces, in order; sent tells how many bytes
    // went out (possibly fewer). Errors as send. A subclass that does not
    // replace it writes piece by piece through its own send.
    virtual Ref<Exception> sendv(const iovec* pieces, int count, uint64_t& sent);
    // Set-up and handshake hooks of secure sockets; nothing here.
    virtual Ref<Exception> connect();
    // Asks the owning registry to drop this socket, which closes it.
    virtual void disconnect();
    virtual Ref<Exception> init();
    Ref<Exception> handlePollIn() override;
    // Completion of a connect that was in progress: the connect event, or the
    // error that removes the socket.
    Ref<Exception> handlePollOut() override;
    virtual int handleRecv(int size, int flags);
    // recv into target; handleRecv is this into the free room of the buffer.
    virtual int handleRecvTo(char* target, int size, int flags);
    // Closes the descriptor once and then tells the owner (EVENT_DISCONNECT).
    Ref<Exception> close() override;

    // Reads into the buffer, then raises EVENT_RECEIVE. With read-all (the
    // default) it reads until the kernel has nothing more, growing the buffer
    // up to READ_BATCH (and, as the bytes arrive, up to the owner's wanted
    // size), and again after the owner consumed a full buffer, for at most
    // MAX_READ_ROUNDS events; without it, one read into the free room. Bytes
    // read before the peer's close are delivered before "socket_closed".
    Ref<Exception> receive();
    Ref<Exception> receiveReconnectEvent();

    // For a reader thread: the descriptor becomes blocking for its reads
    // (every other read and write passes "do not wait"), and a close only
    // shuts it down, so that its number stays this socket's until the reader
    // has left its blocking read. Returns the descriptor, -1 when closed.
    int64_t attachReader();
    // The reader is done: a descriptor closed meanwhile is released now, an
    // open one becomes non-blocking again and is closed by close().
    void releaseReader();
    bool hasReader() const override;
    // Where receive() reads first (the free room of the buffer or of the
    // capture) and how much, for a reader that reads there before it takes
    // the registry's lock; false when that read needs the buffer grown first.
    // Only the reading thread changes what this looks at.
    bool getDirectRead(char*& target, int& want) const;
    // The result of that read (recv's return and errno): the next receive()
    // takes it as its first read instead of reading.
    void setPendingRead(int n, int error);
    void clearPendingRead() { m_hasPendingRead = false; }

    void setReadyToReceive(bool ready) { m_readyToReceive = ready; }
    bool isReadyToReceive() const { return m_readyToReceive; }
    // An outgoing non-blocking connect that the kernel has not completed yet.
    void setConnecting(bool connecting);
    bool isConnecting() const { return m_connecting; }

    void setReadAll(bool readAll) { m_readAll = readAll; }
    // Bounds the next read into the buffer to size bytes, after which the
    // owner sees what came before anything more is read; for the owner
    // inside EVENT_RECEIVE.
    void setReadLimit(uint32_t size) { m_readLimit = size; }
    bool isReadAll() const { return m_readAll.load(); }

    // Capture of one large body, for the owner inside EVENT_RECEIVE: the
    // first skip held bytes (a frame's start that the owner has read) are
    // dropped, and the next length bytes of the stream, those held included,
    // go into a buffer of their own that grows as they arrive; nothing after
    // them is read into it. Once all have come, EVENT_RECEIVE is raised and
    // the owner takes the buffer (from malloc: free() releases it). False,
    // and nothing changed, when memory is short.
    bool beginCapture(uint32_t skip, uint32_t length);
    bool isCapturing() const { return m_capture != nullptr; }
    bool isCaptureComplete() const { return m_capture && m_captureHeld == m_captureLength; }
    // The capture buffer's size now, and the bytes in it (0 without one).
    uint32_t getCaptureSize() const { return m_captureSize; }
    uint32_t getCaptureHeld() const { return m_captureHeld; }
    char* takeCapture(uint32_t& length);

    // Receive-buffer operations, for the owner inside EVENT_RECEIVE.
    // The bytes the owner needs held before it can consume more (a frame
    // that begins at the buffer's start), 0 for none: the buffer grows toward
    // it as bytes arrive, never ahead of them.
    void setRxWanted(uint32_t size) { m_rxWanted = size; }
    uint32_t getRxWanted() const { return m_rxWanted; }
    void enableDynamicBuffer(uint32_t size);
    uint32_t disableDynamicBuffer();
    void clearRxData(uint32_t count);
    char* getRxBuffer() const { return m_rxBuffer; }
    uint32_t getRxBufferSize() const { return m_rxBufferSize; }
    uint32_t getRxDataLen() const { return m_rxDataLen; }
    uint32_t getStaticRxBufferSize() const { return m_staticRxBufferSize; }
    bool isDynamicBufferCurrent() const { return m_rxBuffer == m_dynamicRxBuffer; }

    void updateEndpoints(const sockaddr_in* address);
    const StringValue& getLocalEndpoint() const { return m_localEndpoint; }
    const StringValue& getRemoteEndpoint() const { return m_remoteEndpoint; }
    StringValue getEndpointsAsString() const;

    unsigned short getListenPort() const { return m_listenPort; }
    bool isServerSide() const { return m_isServerSide; }
    bool isBlocking() const { return m_isBlocking; }
    unsigned long getUserData() const { return m_userData; }
    void setUserData(unsigned long userData) { m_userData = userData; }

    void streamOut(std::ostream& out, Format format, int indent) const override;

protected:
    unsigned short m_listenPort;
    bool m_isServerSide;
    bool m_isBlocking;
    bool m_readyToReceive;
    bool m_connecting;
    Callback m_callback;
    unsigned long m_userData;
    char* m_rxBuffer;
    uint32_t m_rxBufferSize;
    uint32_t m_rxDataLen;
    char* m_staticRxBuffer;
    uint32_t m_staticRxBufferSize;
    char* m_dynamicRxBuffer;
    uint32_t m_rxWanted;
    std::atomic<bool> m_readAll;
    uint32_t m_readLimit;
    char* m_capture;
    uint32_t m_captureLength;
    uint32_t m_captureHeld;
    uint32_t m_captureSize;
    StringValue m_localEndpoint;
    StringValue m_remoteEndpoint;
    // Keeps a close from releasing the descriptor number while a sender is
    // inside send() on it, so a reused number never receives another
    // connection's bytes. Never held while calling out.
    mutable std::mutex m_fdLock;
    // A reader thread holds the descriptor (under m_fdLock), and its number
    // while the reader may still be in a read on it.
    bool m_hasReader;
    int64_t m_readerFd;
    // A read done ahead of receive() by the reader; reading thread only.
    bool m_hasPendingRead;
    int m_pendingRead;
    int m_pendingErrno;

private:
    // The first read of receive() takes a pending read; every other read is
    // one recv that does not wait.
    int readInto(char* target, int want);
    // What a read that returned n <= 0 means, with errno as it left it:
    // null after bytes were read and the kernel had no more (drained is
    // then set), else the error that ends the reading.
    Ref<Exception> readFailure(int n, bool read, bool& drained);
    // Makes the current buffer at least size bytes, keeping its data; false
    // when memory is short.
    bool growRxBuffer(uint32_t size);
    // One read into the capture buffer, growing it first when full; the
    // recv result.
    int readCapture(int& want);
    // Runs write(fd) under the descriptor lock and turns its failure into
    // the send errors; n is what write returned (-1 when it did not run).
    template <typename Write>
    Ref<Exception> writeLocked(Write write, int64_t& n);
};

// The dotted form of a host-order IPv4 address.
StringValue ipToString(uint64_t address);

}  // namespace Core
