#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "core/collection/TList.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/Exception.h"
#include "core/lang/String.h"
#include "core/services/transport/base/SendData.h"
#include "core/services/transport/base/UcConnection.h"
#include "core/services/transport/tcp/TcpBuffer.h"
#include "core/services/transport/tcp/TcpSocket.h"

namespace Core {

class Blob;
class Controller;
class Encoder;
class TcpSendEngine;
class TcpTransport;
class Token;

// Milliseconds a send may take before it is reported, and between two such
// reports on one connection.
extern const int32_t MAX_SEND_TIME;
extern const int32_t SEND_LOG_SUPRESS_TIME;

// The unicast connection of the TCP transport: one socket to one peer,
// carrying message frames or raw bytes. Received bytes are cut into frames in
// place in the socket's buffer (tcpCallback, on the socket's reading
// thread); a large blob body still to come is read into a buffer of its own
// and handed on without a copy. Sends write on the caller's thread, and what the socket
// does not take waits in the queue for the send engine, which writes many
// queued blocks per gather write. A peer that lets more than the transport's
// queue limit pile up is disconnected as unresponsive.
//
// Locks: the send lock is never held while the registry's lock is taken
// (disconnections happen after it is released), so a receiver may send from
// inside a receive event. The disconnect event is delivered once in the
// connection's life.
class TcpUcConnection : public UcConnection {
public:
    // A clock in seconds; the default is the monotonic clock. Tests inject
    // their own to run the unresponsive-peer rule without waiting.
    typedef int64_t (*SecondsClock)();

    static constexpr int64_t UNRESPONSIVE_PEER_SECONDS = 120;
    static constexpr int MAX_SEND_ATTEMPTS = 1000;
    static constexpr int SLOW_SEND_ATTEMPT = 100;
    // Queued blocks handed to the socket in one gather write.
    static constexpr int WRITE_BATCH = 64;
    // Bytes the send engine writes for one connection before the next
    // connection's turn.
    static constexpr uint64_t TURN_BYTES = 4ull * 1024 * 1024;
    // A plain blob body at least this long goes out from the blob itself,
    // never copied into the frame's encoder.
    static constexpr uint64_t SHARED_BODY_MIN = 1024;
    // A batched send that starts within this time of the end of the last
    // one on the same connection is taken as part of a stream and left to
    // the send engine, which gathers the frames that follow into one write.
    // Round trips and requests are far apart; a loop of sends is not.
    static constexpr int64_t STREAM_GAP_NANOS = 2000;
    // A frame at least this long whose body is a blob and whose bytes are
    // still to come has its blob read straight into the body's own buffer.
    static constexpr uint32_t CAPTURED_BODY_MIN = 32768;
    // After such a frame the next read takes at most this much: enough for
    // the next frame's start, so that its body can be captured as well.
    static constexpr uint32_t PROBE_READ = 512;

    TcpUcConnection(TcpSendEngine* sendEngine, Transport* transport, DataFormat format,
                    ObjectHandler* handler, int32_t priority, bool isOutgoing,
                    unsigned short noBlock);
    ~TcpUcConnection() override;

    // Opens the outgoing connection to the peer address and port and tells
    // the handler (at once, or for a no-block connect once it completes).
    Ref<Exception> connect() override;
    // Delivers the disconnect event and closes the socket; always succeeds.
    Ref<Exception> disconnect() override;
    Ref<Exception> sendRaw(SendData* data) override;
    Ref<Exception> sendMsg(const Value& header, const Value& body) override;
    bool isOutgoing() const override { return m_isOutgoing; }
    bool isConnected() const override;
    uint32_t getPeerAddress() const override;
    // Records the peer of descriptor fd, when it has one and none is known yet.
    void notePeerAddress(int64_t fd);
    void setIsNoBlock(bool noBlock) override { m_isNoBlock = noBlock ? 1 : 0; }
    virtual Controller* getController() const;
    // Whether the write loop may go on after a socket write that gave error.
    virtual Ref<Exception> handleRetry(Exception* error, int attempt);

    // Writes as much of the queue as the socket takes; called by the engine.
    Ref<Exception> retrySend();
    // Waits at most ms milliseconds for the socket to take bytes again.
    void waitWritable(int32_t ms) const;
    // The shared write loop: sent tells how many bytes went out.
    Ref<Exception> sendData(uint64_t& sent, const void* data, uint64_t length);
    // The one disconnect event of the connection.
    void notifyDisconnect();

    // The callback of every unicast socket and every server's listening socket.
    static Ref<Exception> tcpCallback(TcpSocket::Event event, TcpSocket* socket,
                                      unsigned long userData);

    // Makes socket the connection's socket and its buffer view.
    void setSocket(TcpSocket* socket);
    Ref<TcpSocket> getSocket() const;
    Ref<TcpBuffer> getTcpBuffer() const;

    StringValue getIpAddressAsString() const;
    void setIpAddress(uint64_t address) { m_ipAddress = address; }
    uint64_t getIpAddress() const { return m_ipAddress; }
    void setPort(unsigned short port) { m_port = port; }
    unsigned short getPort() const { return m_port; }
    void setRxBufferSize(uint64_t size) { m_rxBufferSize = size; }
    uint64_t getRxBufferSize() const { return m_rxBufferSize; }
    bool isNoBlock() const { return m_isNoBlock != 0; }

    // Writes what the socket takes now of the queued blocks, without
    // waiting (before a close or a stop, which would drop them).
    void flushQueued();
    // The stream gap of this connection (0: every send is written at once,
    // even by a thread with more work queued).
    void setStreamGapNanos(int64_t nanos) { m_streamGapNanos.store(nanos); }
    // Send data waiting for the send engine: blocks, and their bytes.
    uint64_t getSendQueueSize() const;
    uint64_t getQueuedBytes() const;
    // Batched I/O (the default): every queued block goes out in gather writes,
    // large blob bodies are sent from the blob, and the socket reads all that
    // is available before the frames are cut. Off, the connection writes one
    // block per socket call and copies every frame, as peers built before
    // batching did; the bytes on the wire are the same either way. Set
    // before the connection carries data.
    void setBatchedIo(bool batched);
    bool isBatchedIo() const { return m_batchedIo.load(); }
    uint64_t getDisconnectCount() const { return m_disconnectCount.load(); }
    void setClock(SecondsClock clock) { m_clock.store(clock); }

protected:
    TcpTransport* getTcpTransport() const;
    int64_t now() const;
    // Cuts the bytes held by socket into frames and hands each on.
    Ref<Exception> receiveFrames(TcpSocket* socket);
    // The frame of size bytes at the buffer's start is a header and a blob
    // body: reads the header and has the socket capture the blob's bytes.
    bool captureBody(TcpSocket* socket, uint32_t size);
    // What a refusal of a received frame means for the connection: the error
    // that drops it, or null.
    Ref<Exception> checkReceived(const Ref<Exception>& err, uint32_t magic, TcpSocket* socket);
    // Hands an event to the handler, logging a refusal.
    void deliver(Object* event, const char* function);
    // The queued block of piece i of a send, made only for a piece the
    // socket did not take whole.
    typedef Ref<SendData> (*QueuedPart)(void* context, int i);
    // The one send body: writes the pieces from the caller's thread when
    // nothing is queued (oneByOne: the first piece in plain writes, as
    // unbatched peers do), or queues them behind data already queued (never
    // past the queue limit); only what the socket does not take is queued,
    // and the send engine is woken when the queue was empty.
    Ref<Exception> sendPieces(TcpSocket* socket, const iovec* pieces, int count, bool oneByOne,
                              QueuedPart queued, void* context);
    // The write loop of sendData over pieces, in gather writes.
    Ref<Exception> writePieces(TcpSocket* socket, uint64_t& sent, const iovec* pieces, int count,
                               uint64_t total);
    // A batched frame: the bytes encoded in head, then blob's data when
    // given. Written from the caller's thread when nothing is queued; only
    // what the socket does not take is queued (the encoder's buffer taken
    // over, the blob shared), so a frame sent whole allocates nothing here.
    Ref<Exception> sendFrame(TcpSocket* socket, Encoder& head, Blob* blob);
    // One engine turn of batched writing from the queue's head.
    Ref<Exception> writeQueue(TcpSocket* socket, bool& progressed);
    // The slow-send report of the write loops.
    void noteSlowSend(int64_t slowStart, TcpSocket* socket);
    // Closes a connection whose peer does not take what is queued for it.
    Ref<Exception> closeUnresponsive(const std::string& detail);
    uint64_t maxQueuedBytes() const;

    Ref<TcpSendEngine> m_sendEngine;
    // The transport as a TCP transport, looked up once: every received
    // batch asks it for the frame limit.
    TcpTransport* m_tcpTransport;
    TList<Ref<SendData>> m_sendQueue;
    int64_t m_lastSendTime;
    uint64_t m_ipAddress;
    // The peer's IPv4 address (host order) once known, else 0.
    std::atomic<uint32_t> m_peerAddress{0};
    unsigned short m_port;
    unsigned short m_isNoBlock;
    Ref<TcpSocket> m_tcpSocket;
    uint64_t m_lastLongSendLog;
    uint32_t m_logsSuppressed;
    Ref<Token> m_token;
    Ref<TcpBuffer> m_tcpBuffer;
    uint64_t m_rxBufferSize;
    Ref<Mutex> m_sendLock;
    std::atomic<uint64_t> m_disconnectCount;
    bool m_isOutgoing;
    // Guards the socket and buffer references alone; never held while calling
    // out, so the reading thread and senders may both take it.
    mutable std::mutex m_socketLock;
    std::atomic<bool> m_hasSocket;
    std::atomic<SecondsClock> m_clock;
    // Bytes still to write in m_sendQueue; under the send lock.
    uint64_t m_queuedBytes;
    // When the last send call ended (monotonic ns); under the send lock.
    int64_t m_lastSendEnd = 0;
    std::atomic<int64_t> m_streamGapNanos{STREAM_GAP_NANOS};
    // A queue writer is in its write, without the send lock; under it.
    bool m_queueWriting = false;
    std::atomic<bool> m_batchedIo;
    // The header of the frame whose body the socket captures; reading thread only.
    Value m_capturedHeader;
};

}  // namespace Core
