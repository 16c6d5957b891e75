#include "core/services/transport/tcp/TcpUcConnection.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <sched.h>
#include <time.h>

#include <climits>
#include <typeinfo>
#include <sstream>

#include "core/lang/BigEndian.h"
#include "core/lang/CoreErrors.h"
#include "core/concurrency/MoreWork.h"
#include "core/concurrency/Thread.h"
#include "core/lang/Blob.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "core/security/controller/Controller.h"
#include "core/security/policy/ServerToken.h"
#include "core/security/policy/Token.h"
#include "core/services/transport/TransportErrors.h"
#include "core/services/transport/base/ConnectEvent.h"
#include "core/services/transport/base/DisconnectEvent.h"
#include "core/services/transport/base/Msg.h"
#include "core/services/transport/tcp/Tcp.h"
#include "core/services/transport/tcp/TcpSendEngine.h"
#include "core/services/transport/tcp/TcpServer.h"
#include "core/services/transport/tcp/TcpSocketFactory.h"
#include "core/services/transport/tcp/TcpTransport.h"
#include "core/system/Log.h"
#include "core/time/Clock.h"

namespace Core {

const int32_t MAX_SEND_TIME = 3000;
const int32_t SEND_LOG_SUPRESS_TIME = 30000;

namespace {
const StringValue MODULE("transport");
const uint32_t FIRST_ENCODER_SIZE = 128;

// How long a flush lets the engine's write in progress end before it gives
// up. The write never blocks, but on a busy machine its thread may wait long
// for a processor; a flush that gave up early would close the socket on the
// frames still queued behind that write.
const int64_t FLUSH_WAIT_NANOS = 2000000000;

int64_t monotonicNanos() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// One socket write is bounded by a signed 32-bit count.
const uint64_t MAX_WRITE = 0x40000000ull;

uint32_t readBe32(const char* p) { return Core::BigEndian::read32(p); }

// A refusal by a receiver: dropped, and logged unless the receiver is stopping.
void logRefusal(const Ref<Exception>& err) {
    if (!err || err->getLastCause() == CoreErrors::ACTOR_STOPPED) return;
    XQ_LOG_CODE(MODULE, LogDefs::ERROR, CoreErrors::UNHANDLED_EXCEPTION, "\n" << err->toString());
}
}  // namespace

TcpUcConnection::TcpUcConnection(TcpSendEngine* sendEngine, Transport* transport,
                                 DataFormat format, ObjectHandler* handler, int32_t priority,
                                 bool isOutgoing, unsigned short noBlock)
    : UcConnection(transport, format, handler, priority),
      m_sendEngine(Ref<TcpSendEngine>::share(sendEngine)),
      m_tcpTransport(dynamic_cast<TcpTransport*>(transport)),
      m_lastSendTime(0),
      m_ipAddress(0),
      m_port(0),
      m_isNoBlock(noBlock),
      m_lastLongSendLog(0),
      m_logsSuppressed(0),
      m_rxBufferSize(0),
      m_sendLock(new Mutex(true)),
      m_disconnectCount(0),
      m_isOutgoing(isOutgoing),
      m_hasSocket(false),
      m_clock(nullptr),
      m_queuedBytes(0),
      m_batchedIo(true) {}

TcpUcConnection::~TcpUcConnection() {
    // Unsent data is dropped here.
    m_sendQueue.clear();
}

TcpTransport* TcpUcConnection::getTcpTransport() const { return m_tcpTransport; }

int64_t TcpUcConnection::now() const {
    SecondsClock clock = m_clock.load();
    return clock ? clock() : Clock::getTime() / 1000;
}

Controller* TcpUcConnection::getController() const { return nullptr; }

void TcpUcConnection::setSocket(TcpSocket* socket) {
    std::lock_guard<std::mutex> guard(m_socketLock);
    if (m_tcpSocket.get() == socket && m_tcpBuffer) return;
    m_tcpSocket = Ref<TcpSocket>::share(socket);
    m_tcpBuffer = socket ? new TcpBuffer(socket) : nullptr;
    m_hasSocket = socket != nullptr;
    if (socket) socket->setReadAll(m_batchedIo.load());
    // Kept now: once the socket is closed its peer can no longer be asked,
    // and what arrived on it may still be handled later.
    if (socket) notePeerAddress(socket->getOsSocket());
}

void TcpUcConnection::notePeerAddress(int64_t fd) {
    if (fd == -1 || m_peerAddress.load() != 0) return;
    sockaddr_in peer;
    socklen_t len = sizeof(peer);
    if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &len) == 0 &&
        peer.sin_family == AF_INET)
        m_peerAddress.store(ntohl(peer.sin_addr.s_addr));
}

void TcpUcConnection::setBatchedIo(bool batched) {
    m_batchedIo = batched;
    Ref<TcpSocket> socket = getSocket();
    if (socket) socket->setReadAll(batched);
}

Ref<TcpSocket> TcpUcConnection::getSocket() const {
    std::lock_guard<std::mutex> guard(m_socketLock);
    return m_tcpSocket;
}

Ref<TcpBuffer> TcpUcConnection::getTcpBuffer() const {
    std::lock_guard<std::mutex> guard(m_socketLock);
    return m_tcpBuffer;
}

StringValue TcpUcConnection::getIpAddressAsString() const { return ipToString(m_ipAddress); }

bool TcpUcConnection::isConnected() const {
    Ref<TcpSocket> socket = getSocket();
    if (!socket) return false;
    int64_t fd = socket->getOsSocket();
    if (fd == -1) return false;
    pollfd p;
    p.fd = static_cast<int>(fd);
    p.events = POLLOUT;
    p.revents = 0;
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
}

uint32_t TcpUcConnection::getPeerAddress() const {
    if (uint32_t known = m_peerAddress.load()) return known;
    // A connect that was still going on when the socket was set.
    Ref<TcpSocket> socket = getSocket();
    if (socket) const_cast<TcpUcConnection*>(this)->notePeerAddress(socket->getOsSocket());
    return m_peerAddress.load();
}

uint64_t TcpUcConnection::getSendQueueSize() const {
    LockGuard guard(m_sendLock.get());
    return m_sendQueue.size();
}

uint64_t TcpUcConnection::getQueuedBytes() const {
    LockGuard guard(m_sendLock.get());
    return m_queuedBytes;
}

uint64_t TcpUcConnection::maxQueuedBytes() const {
    TcpTransport* transport = getTcpTransport();
    return transport ? transport->getMaxSendQueueSize() : TcpTransport::DEFAULT_MAX_SEND_QUEUE_SIZE;
}

void TcpUcConnection::waitWritable(int32_t ms) const {
    Ref<TcpSocket> socket = getSocket();
    int64_t fd = socket ? socket->getOsSocket() : -1;
    if (fd == -1) {
        Thread::sleep(ms);
        return;
    }
    pollfd p;
    p.fd = static_cast<int>(fd);
    p.events = POLLOUT;
    p.revents = 0;
    ::poll(&p, 1, ms);
}

void TcpUcConnection::deliver(Object* event, const char*) {
    if (!m_handler) return;
    logRefusal(m_handler->handleObject(event, m_priority));
}

// ---------------------------------------------------------------- connecting

Ref<Exception> TcpUcConnection::connect() {
    TcpTransport* transport = getTcpTransport();
    if (!transport) {
        XQ_ASSERT(transport != nullptr);
        return XQ_ERROR(CoreErrors::BAD_STATE, "not a tcp transport");
    }
    Controller* controller = getController();
    Ref<TcpSocket> socket;
    unsigned int connected = 0;
    Ref<Exception> err = transport->getTcp()->connect(
        socket, static_cast<unsigned int>(m_ipAddress), m_port, &TcpUcConnection::tcpCallback,
        reinterpret_cast<unsigned long>(this), m_rxBufferSize, m_isNoBlock, controller,
        m_token.get(), nullptr, &connected);
    if (err) {
        transport->removeTcpUcConnection(this);
        return XQ_TRACE(err);
    }
    if (!socket) {
        XQ_ASSERT(socket != nullptr);
        transport->removeTcpUcConnection(this);
        return XQ_ERROR(TransportErrors::SOCKET_CLOSED, StringValue());
    }
    setSocket(socket.get());
    socket->setReadyToReceive(true);
    // A no-block connect still in progress is announced by the poll thread.
    if (m_isNoBlock != 0 && connected != 1) return nullptr;
    if (!m_handler) return nullptr;
    Ref<ConnectEvent> event(new ConnectEvent(this, m_isNoBlock != 0));
    err = m_handler->handleObject(event.get(), m_priority);
    if (err) return XQ_TRACE(err);
    return nullptr;
}

void TcpUcConnection::flushQueued() {
    Ref<TcpSocket> socket = getSocket();
    if (!socket || socket->getOsSocket() == -1 || !m_batchedIo.load()) return;
    LockGuard guard(m_sendLock.get());
    // The engine's write in progress ends first (it never blocks), so the
    // blocks behind it go out after it, in order.
    const int64_t giveUp = monotonicNanos() + FLUSH_WAIT_NANOS;
    while (m_queueWriting && monotonicNanos() < giveUp) {
        m_sendLock->unlock();
        sched_yield();
        m_sendLock->lock();
    }
    bool progressed = false;
    if (!m_sendQueue.empty()) (void)writeQueue(socket.get(), progressed);
}

Ref<Exception> TcpUcConnection::disconnect() {
    Ref<TcpSocket> socket = getSocket();
    if (!socket || socket->getOsSocket() == -1) return nullptr;
    // Frames of a stream wait in the queue for the engine: what the socket
    // takes now still goes out ahead of the close, as it would have had
    // each been written at once.
    flushQueued();
    XQ_LOG(MODULE, LogDefs::FINE, "disconnect from connection::disconnect");
    notifyDisconnect();
    TcpTransport* transport = getTcpTransport();
    if (transport) transport->getTcp()->disconnect(socket.get());
    // A socket the registry does not hold is closed here all the same.
    if (socket->getOsSocket() != -1) socket->close();
    return nullptr;
}

void TcpUcConnection::notifyDisconnect() {
    if (m_disconnectCount.fetch_add(1) != 0) return;
    if (!m_handler) return;
    Ref<DisconnectEvent> event(new DisconnectEvent(this, m_isNoBlock != 0));
    deliver(event.get(), __func__);
}

// ---------------------------------------------------------------- socket events

Ref<Exception> TcpUcConnection::tcpCallback(TcpSocket::Event event, TcpSocket* socket,
                                            unsigned long userData) {
    switch (event) {
        case TcpSocket::EVENT_ACCEPT: {
            TcpServer* server = reinterpret_cast<TcpServer*>(userData);
            TcpTransport* transport = server ? dynamic_cast<TcpTransport*>(server->getTransport())
                                             : nullptr;
            if (!transport) {
                assertionReport(XQ_FILE, __LINE__, __func__, "tcpTransport != NULL", false, 0);
                return nullptr;
            }
            Ref<Token> token;
            if (server->getServerToken()) token = server->getServerToken()->getToken();
            Ref<TcpUcConnection> connection;
            Ref<Exception> err = TcpSocketFactory::createTcpUcConnection(
                connection, transport->getSendEngine(), transport, server->getDataFormat(),
                server->getHandler(), server->getPriority(), transport->getController(),
                token.get(), nullptr, false, 0);
            if (err) {
                // Without a connection nobody owns the socket: it goes again.
                logRefusal(err);
                socket->setUserData(0);
                socket->close();
                return nullptr;
            }
            transport->addTcpUcConnection(connection.get());
            connection->setSocket(socket);
            socket->setUserData(reinterpret_cast<unsigned long>(connection.get()));
            if (server->getHandler()) {
                Ref<ConnectEvent> connect(new ConnectEvent(connection.get(), false));
                logRefusal(server->getHandler()->handleObject(connect.get(), server->getPriority()));
            }
            return nullptr;
        }
        case TcpSocket::EVENT_DISCONNECT: {
            TcpUcConnection* raw = reinterpret_cast<TcpUcConnection*>(userData);
            if (!raw) return nullptr;
            Ref<TcpUcConnection> connection = Ref<TcpUcConnection>::share(raw);
            TcpTransport* transport = connection->getTcpTransport();
            if (!transport) {
                assertionReport(XQ_FILE, __LINE__, __func__, "tcpTransport != NULL", false, 0);
                return nullptr;
            }
            XQ_LOG(MODULE, LogDefs::FINE, "disconnect from tcp::select");
            connection->notifyDisconnect();
            transport->removeTcpUcConnection(raw);
            return nullptr;
        }
        case TcpSocket::EVENT_RECONNECT: {
            TcpUcConnection* connection = reinterpret_cast<TcpUcConnection*>(userData);
            if (!connection) return nullptr;
            // The poll thread may finish a no-block connect before connect()
            // has stored the socket; a receiver that answers at once needs it.
            if (!connection->m_hasSocket.load()) connection->setSocket(socket);
            Ref<ConnectEvent> connect(new ConnectEvent(connection, true));
            connection->deliver(connect.get(), __func__);
            return nullptr;
        }
        case TcpSocket::EVENT_RECEIVE: {
            TcpUcConnection* connection = reinterpret_cast<TcpUcConnection*>(userData);
            if (!connection) {
                // An accepted socket nobody took: drop what came.
                socket->clearRxData(TcpSocket::ENTIRE_BUFFER);
                return nullptr;
            }
            connection->addReceiveCount();
            if (!connection->m_hasSocket.load()) connection->setSocket(socket);
            return connection->receiveFrames(socket);
        }
        default:
            XQ_LOG(MODULE, LogDefs::WARNING, "bad socket event=" << static_cast<int>(event));
            return nullptr;
    }
}

Ref<Exception> TcpUcConnection::receiveFrames(TcpSocket* socket) {
    if (m_dataFormat == DATA_RAW) {
        uint32_t held = socket->getRxDataLen();
        logRefusal(receiveRaw(socket->getRxBuffer(), static_cast<int32_t>(held)));
        socket->clearRxData(held);
        return nullptr;
    }
    if (socket->isCapturing()) {
        if (!socket->isCaptureComplete()) return nullptr;
        uint32_t length = 0;
        char* bytes = socket->takeCapture(length);
        Ref<Blob> body(new Blob());
        body->giveData(bytes, length, Blob::DEALLOC_FREE);
        Value header = m_capturedHeader;
        m_capturedHeader = Value();
        // Large frames tend to follow each other: the next read takes only
        // the start of the next frame, whose body can then be captured too.
        socket->setReadLimit(PROBE_READ);
        XQ_RETURN_IF_ERROR(checkReceived(deliverMsg(header, Value(body)), Msg::MAGIC_NUMBER, socket));
    }
    socket->setRxWanted(0);
    char* data = socket->getRxBuffer();
    uint32_t held = socket->getRxDataLen();
    if (held < Msg::HEAD_SIZE) return nullptr;
    TcpTransport* transport = getTcpTransport();
    uint32_t maxFrame = transport ? transport->getMaxFrameSize() : Msg::DEFAULT_MAX_FRAME_SIZE;

    uint32_t consumed = 0;
    while (held - consumed >= Msg::HEAD_SIZE) {
        const char* frame = data + consumed;
        uint32_t magic = 0;
        uint64_t total = 0;
        Msg::HeadCheck check = Msg::checkHead(frame, held - consumed, maxFrame, magic, total);
        if (check == Msg::HEAD_SHORT) break;
        if (check == Msg::HEAD_BAD_MAGIC) {
            XQ_LOG_CODE(MODULE, LogDefs::ERROR, CoreErrors::DESERIALIZE_FAILURE,
                        "message received with different XQ version from "
                            << socket->getRemoteEndpoint() << " current 0x" << std::hex << magic
                            << ", expected 0x=" << Msg::MAGIC_NUMBER);
            return XQ_ERROR(CoreErrors::DESERIALIZE_FAILURE, StringValue());
        }
        if (check == Msg::HEAD_TOO_LARGE) {
            // Refused before any buffer is sized from the peer's number.
            XQ_LOG_CODE(MODULE, LogDefs::ERROR, CoreErrors::DESERIALIZE_FAILURE,
                        "frame too large from " << socket->getRemoteEndpoint() << " size="
                                                << total << " limit=" << maxFrame);
            std::ostringstream msg;
            msg << "frame size=" << total << " limit=" << maxFrame;
            return XQ_ERROR(CoreErrors::DESERIALIZE_FAILURE, StringValue(msg.str()));
        }
        // Within the limit, so it fits 32 bits.
        uint32_t size = static_cast<uint32_t>(total);
        if (held - consumed < size) {
            // The rest is still to come; the socket's buffer grows toward it
            // as its bytes arrive, never from the declared size alone.
            if (consumed != 0) socket->clearRxData(consumed);
            consumed = 0;
            if (size >= CAPTURED_BODY_MIN && m_batchedIo.load() && !isSecure() &&
                captureBody(socket, size))
                return nullptr;
            if (size > socket->getRxBufferSize()) socket->setRxWanted(size);
            break;
        }
        Ref<Exception> err = checkReceived(receiveMsg(frame, static_cast<int32_t>(size)),
                                           readBe32(frame), socket);
        if (err) return XQ_TRACE(err);
        if (size >= CAPTURED_BODY_MIN && m_batchedIo.load()) socket->setReadLimit(PROBE_READ);
        consumed += size;
    }
    if (consumed != 0) socket->clearRxData(consumed);
    return nullptr;
}

bool TcpUcConnection::captureBody(TcpSocket* socket, uint32_t size) {
    const char* data = socket->getRxBuffer();
    Decoder decoder(data, socket->getRxDataLen());
    Value header;
    if (decoder.skipRaw(Msg::HEAD_SIZE) != 0 || header.deserialize(decoder, true) != 0) return false;
    // A blob item: its tag and its length, then exactly the rest of the frame.
    if (decoder.remaining() < 5 || decoder.peekTag() != TYPE_BLOB) return false;
    uint32_t prefix = decoder.getPosition() + 5;
    uint32_t length = readBe32(data + decoder.getPosition() + 1);
    if (uint64_t(prefix) + length != size || length == 0) return false;
    // A frame nobody takes is left to the usual path, which refuses it.
    if (!acceptsAlias(header)) return false;
    if (!socket->beginCapture(prefix, length)) return false;
    m_capturedHeader = header;
    return true;
}

Ref<Exception> TcpUcConnection::checkReceived(const Ref<Exception>& err, uint32_t magic,
                                              TcpSocket* socket) {
    if (!err) return nullptr;
    StringValue cause = err->getLastCause();
    if (cause == CoreErrors::ACTOR_STOPPED) {
        // The receiver is shutting down.
    } else if (cause == CoreErrors::DESERIALIZE_FAILURE) {
        XQ_LOG_CODE(MODULE, LogDefs::ERROR, CoreErrors::DESERIALIZE_FAILURE,
                    "message received with different XQ version from "
                        << socket->getRemoteEndpoint() << " current 0x" << std::hex << magic
                        << ", expected 0x=" << Msg::MAGIC_NUMBER << std::dec << "\n"
                        << err->toString());
        return err;
    } else if (cause == CoreErrors::METASPACE_NAME_MISMATCH) {
        XQ_LOG(MODULE, LogDefs::FINEST,
               "received request for a different metaspace from " << socket->getRemoteEndpoint()
                                                                  << "\n"
                                                                  << err->toString());
    } else {
        logRefusal(err);
    }
    return nullptr;
}

// ---------------------------------------------------------------- sending

Ref<Exception> TcpUcConnection::sendMsg(const Value& header, const Value& body) {
    Ref<TcpSocket> socket = getSocket();
    // Once the disconnect is announced the connection is closed for sending,
    // even while its socket is still being closed.
    if (!socket || socket->getOsSocket() == -1 || m_disconnectCount.load() != 0)
        return XQ_ERROR(TransportErrors::SOCKET_CLOSED, StringValue());
    const bool batched = m_batchedIo.load();
    Object* object = body.getObject();
    Blob* blob = object && typeid(*object) == typeid(Blob) ? static_cast<Blob*>(object) : nullptr;
    if (blob && blob->getLength() >= SHARED_BODY_MIN && batched) {
        // The frame up to the blob's data is encoded; the data goes out from
        // the blob itself (shared, not copied, also while queued).
        Encoder encoder;
        encoder.initialize(FIRST_ENCODER_SIZE);
        if (!Msg(header, Value()).serializeBlobPrefix(encoder, blob->getLength()))
            return XQ_ERROR(CoreErrors::OUT_OF_MEMORY, "frame not written");
        XQ_RETURN_IF_ERROR(sendFrame(socket.get(), encoder, blob));
        return nullptr;
    }
    Encoder encoder;
    encoder.initialize(FIRST_ENCODER_SIZE);
    Msg msg(header, body);
    msg.serialize(encoder);
    if (encoder.hasFailed()) return XQ_ERROR(CoreErrors::OUT_OF_MEMORY, "frame not written");
    if (batched) {
        XQ_RETURN_IF_ERROR(sendFrame(socket.get(), encoder, nullptr));
        return nullptr;
    }
    uint32_t length = encoder.getLength();
    Ref<SendData> data(new SendData(encoder.takeBuffer(), length));
    XQ_RETURN_IF_ERROR(sendRaw(data.get()));
    return nullptr;
}

Ref<Exception> TcpUcConnection::sendFrame(TcpSocket* socket, Encoder& head, Blob* blob) {
    iovec pieces[2];
    pieces[0].iov_base = const_cast<char*>(head.getBuffer());
    pieces[0].iov_len = head.getLength();
    int count = 1;
    if (blob) {
        pieces[1].iov_base = const_cast<char*>(blob->getData());
        pieces[1].iov_len = static_cast<size_t>(blob->getLength());
        count = 2;
    }
    struct Parts {
        Encoder& head;
        Blob* blob;
    } parts{head, blob};
    // Queued, the encoded bytes leave the encoder and the blob is shared.
    auto queued = [](void* context, int i) -> Ref<SendData> {
        Parts* p = static_cast<Parts*>(context);
        if (i == 1) return Ref<SendData>(new SendData(p->blob));
        uint32_t length = p->head.getLength();
        return Ref<SendData>(new SendData(p->head.takeBuffer(), length));
    };
    XQ_RETURN_IF_ERROR(sendPieces(socket, pieces, count, false, queued, &parts));
    return nullptr;
}

Ref<Exception> TcpUcConnection::sendRaw(SendData* data) {
    Ref<TcpSocket> socket = getSocket();
    if (!socket) return XQ_ERROR(TransportErrors::SOCKET_CLOSED, StringValue());
    iovec piece;
    piece.iov_base = const_cast<char*>(data->getData() + data->m_position);
    piece.iov_len = static_cast<size_t>(data->getRemaining());
    auto queued = [](void* context, int) { return Ref<SendData>::share(static_cast<SendData*>(context)); };
    XQ_RETURN_IF_ERROR(sendPieces(socket.get(), &piece, 1, !m_batchedIo.load(), queued, data));
    return nullptr;
}

Ref<Exception> TcpUcConnection::sendPieces(TcpSocket* socket, const iovec* pieces, int count,
                                           bool oneByOne, QueuedPart queued, void* context) {
    uint64_t total = 0;
    for (int i = 0; i < count; ++i) total += pieces[i].iov_len;
    std::string overLimit;
    // Taken before the lock: a wait for the engine's turn is not a gap.
    const int64_t start = monotonicNanos();
    {
        LockGuard guard(m_sendLock.get());
        if (socket->getOsSocket() == -1) return XQ_ERROR(TransportErrors::SOCKET_CLOSED, StringValue());
        uint64_t sent = 0;
        // A send that follows the last one at once is part of a stream, as
        // is one made while the thread has more work queued: it waits in
        // the queue, where the engine gathers the frames that follow into
        // one write, instead of costing a system call each.
        const int64_t gap = m_streamGapNanos.load();
        const bool streaming = !oneByOne && m_sendEngine && gap > 0 &&
                               (start - m_lastSendEnd < gap || MoreWork::isQueued());
        if (m_sendQueue.empty() && !streaming) {
            if (oneByOne) {
                XQ_RETURN_IF_ERROR(sendData(sent, pieces[0].iov_base, total));
            } else {
                XQ_RETURN_IF_ERROR(writePieces(socket, sent, pieces, count, total));
            }
            if (sent > 0 || m_lastSendTime == 0) m_lastSendTime = now();
            m_lastSendEnd = monotonicNanos();
            // All taken: nothing of the data outlives this call.
            if (sent == total) return nullptr;
            XQ_LOG(MODULE, LogDefs::FINE,
                   "send is taking long time on connection "
                       << socket->getRemoteEndpoint() << ", dispatching to tcp sender thread");
        } else if (!m_sendQueue.empty()) {
            // Never overtakes queued data; the engine already has the
            // connection. A peer that lets the queue grow past the limit is
            // not reading: it is dropped rather than fed without bound.
            uint64_t limit = maxQueuedBytes();
            if (m_queuedBytes + total > limit)
                overLimit = " queued=" + std::to_string(m_queuedBytes + total) +
                            " limit=" + std::to_string(limit);
        }
        if (overLimit.empty()) {
            // What the socket did not take waits in the queue.
            m_lastSendEnd = monotonicNanos();
            const bool wasEmpty = m_sendQueue.empty();
            for (int i = 0; i < count; ++i) {
                uint64_t length = pieces[i].iov_len;
                uint64_t done = sent < length ? sent : length;
                sent -= done;
                if (done == length) continue;
                Ref<SendData> part = queued(context, i);
                part->m_position += done;
                m_queuedBytes += part->getRemaining();
                m_sendQueue.push_back(part);
            }
            if (!wasEmpty) return nullptr;
            Ref<Exception> err =
                m_sendEngine ? m_sendEngine->handleObject(this, 0)
                             : XQ_ERROR(CoreErrors::OBJECT_NOT_INITIALIZED, "send engine");
            if (err) return XQ_TRACE(err);
            return nullptr;
        }
    }
    // Outside the send lock: the disconnection takes the registry's lock,
    // which a receiver answering from inside a receive event holds.
    return closeUnresponsive(overLimit);
}

Ref<Exception> TcpUcConnection::closeUnresponsive(const std::string& detail) {
    XQ_LOG(MODULE, LogDefs::WARNING,
           "disconnecting from unresponsive interface, ip_address=" << getIpAddressAsString()
                                                                    << " port=" << m_port
                                                                    << detail);
    Ref<Exception> err = disconnect();
    if (err) return XQ_TRACE(err);
    return XQ_ERROR(TransportErrors::SOCKET_CLOSED, StringValue());
}

Ref<Exception> TcpUcConnection::handleRetry(Exception* error, int) {
    if (!error || error->getLastCause() == TransportErrors::SOCKET_WOULD_BLOCK) return nullptr;
    Ref<Exception> err = Ref<Exception>::share(error);
    if (!err->isNoTrace()) {
        Ref<TcpSocket> socket = getSocket();
        std::ostringstream msg;
        msg << "ip_address=" << (socket ? socket->getEndpointsAsString() : StringValue())
            << " port=" << m_port;
        err->addExceptionFrame(StringValue(), StringValue(msg.str()), XQ_FILE, __LINE__, __func__);
    }
    return err;
}

void TcpUcConnection::noteSlowSend(int64_t slowStart, TcpSocket* socket) {
    if (slowStart == 0) return;
    int64_t t = Clock::getTime();
    int64_t elapsed = t - slowStart;
    if (elapsed < MAX_SEND_TIME) return;
    if (m_lastLongSendLog != 0 &&
        t - static_cast<int64_t>(m_lastLongSendLog) < SEND_LOG_SUPRESS_TIME) {
        ++m_logsSuppressed;
        return;
    }
    XQ_LOG(MODULE, LogDefs::INFO,
           "long send send_time=" << elapsed << "ms logs_supressed=" << m_logsSuppressed
                                  << " on connection " << socket->getEndpointsAsString());
    m_lastLongSendLog = static_cast<uint64_t>(t);
    m_logsSuppressed = 0;
}

Ref<Exception> TcpUcConnection::sendData(uint64_t& sent, const void* data, uint64_t length) {
    sent = 0;
    Ref<TcpSocket> socket = getSocket();
    if (!socket) return nullptr;
    const char* bytes = static_cast<const char*>(data);
    int64_t slowStart = 0;
    for (int attempt = 0;;) {
        if (attempt == SLOW_SEND_ATTEMPT) slowStart = Clock::getTime();
        uint64_t remaining = length - sent;
        int chunk = static_cast<int>(remaining > MAX_WRITE ? MAX_WRITE : remaining);
        int written = 0;
        Ref<Exception> error = socket->send(bytes + sent, chunk, written);
        Ref<Exception> err = handleRetry(error.get(), attempt);
        if (err) return XQ_TRACE(err);
        sent += static_cast<uint64_t>(written);
        if (sent == length) break;
        if (++attempt >= MAX_SEND_ATTEMPTS) break;
    }
    noteSlowSend(slowStart, socket.get());
    return nullptr;
}

Ref<Exception> TcpUcConnection::writePieces(TcpSocket* socket, uint64_t& sent, const iovec* pieces,
                                            int count, uint64_t total) {
    sent = 0;
    int64_t slowStart = 0;
    for (int attempt = 0;;) {
        if (attempt == SLOW_SEND_ATTEMPT) slowStart = Clock::getTime();
        // The pieces still to write, from where the last write stopped.
        iovec left[WRITE_BATCH];
        int n = 0;
        uint64_t skip = sent;
        for (int i = 0; i < count && n < WRITE_BATCH; ++i) {
            uint64_t remaining = pieces[i].iov_len;
            if (skip >= remaining) {
                skip -= remaining;
                continue;
            }
            left[n].iov_base = static_cast<char*>(pieces[i].iov_base) + skip;
            left[n].iov_len = static_cast<size_t>(remaining - skip);
            skip = 0;
            ++n;
        }
        uint64_t written = 0;
        Ref<Exception> error = socket->sendv(left, n, written);
        Ref<Exception> err = handleRetry(error.get(), attempt);
        if (err) return XQ_TRACE(err);
        sent += written;
        if (sent == total) break;
        // Full: the send engine waits for room instead of this thread
        // spinning on the socket.
        if (written == 0) break;
        if (++attempt >= MAX_SEND_ATTEMPTS) break;
    }
    noteSlowSend(slowStart, socket);
    return nullptr;
}

Ref<Exception> TcpUcConnection::writeQueue(TcpSocket* socket, bool& progressed) {
    // Another writer is between its gather and its write: the same blocks
    // must not go out twice. The engine comes back for what is left.
    if (m_queueWriting) return nullptr;
    uint64_t turn = 0;
    while (!m_sendQueue.empty() && turn < TURN_BYTES) {
        iovec pieces[WRITE_BATCH];
        int n = 0;
        uint64_t batch = 0;
        for (auto it = m_sendQueue.begin(); it != m_sendQueue.end() && n < WRITE_BATCH; ++it) {
            SendData* data = it->get();
            pieces[n].iov_base = const_cast<char*>(data->getData() + data->m_position);
            pieces[n].iov_len = static_cast<size_t>(data->getRemaining());
            batch += data->getRemaining();
            ++n;
        }
        // The write runs without the send lock, so that senders queue the
        // frames that follow meanwhile instead of waiting for it. The blocks
        // stay queued until written, so no send overtakes them, and only
        // this engine turn takes them off.
        uint64_t written = 0;
        m_queueWriting = true;
        m_sendLock->unlock();
        Ref<Exception> error = socket->sendv(pieces, n, written);
        m_sendLock->lock();
        m_queueWriting = false;
        Ref<Exception> err = handleRetry(error.get(), 0);
        if (err) return XQ_TRACE(err);
        if (written == 0) break;
        progressed = true;
        turn += written;
        m_queuedBytes -= written;
        for (uint64_t left = written; left > 0;) {
            SendData* data = m_sendQueue.front().get();
            uint64_t remaining = data->getRemaining();
            if (left < remaining) {
                data->m_position += left;
                break;
            }
            left -= remaining;
            data->m_position += remaining;
            m_sendQueue.pop_front();
        }
        // The socket is full: the engine comes back once it can take more.
        if (written < batch) break;
    }
    return nullptr;
}

Ref<Exception> TcpUcConnection::retrySend() {
    Ref<Exception> failure;
    bool unresponsive = false;
    {
        LockGuard guard(m_sendLock.get());
        Ref<TcpSocket> socket = getSocket();
        if (!socket || socket->getOsSocket() == -1)
            return XQ_ERROR(TransportErrors::SOCKET_CLOSED, StringValue());
        bool progressed = false;
        if (m_batchedIo.load()) {
            failure = writeQueue(socket.get(), progressed);
        } else {
            while (!m_sendQueue.empty()) {
                Ref<SendData> data = m_sendQueue.front();
                uint64_t length = data->getRemaining();
                uint64_t sent = 0;
                failure = sendData(sent, data->getData() + data->m_position, length);
                if (failure) break;
                m_queuedBytes -= sent;
                if (sent > 0) progressed = true;
                if (sent == length) {
                    m_sendQueue.pop_front();
                    continue;
                }
                data->m_position += sent;
                break;
            }
        }
        if (!failure) {
            int64_t t = now();
            if (progressed) {
                m_lastSendTime = t;
            } else if (t - m_lastSendTime > UNRESPONSIVE_PEER_SECONDS) {
                unresponsive = true;
            }
            if (!unresponsive && !m_sendQueue.empty()) {
                Ref<Exception> err =
                    m_sendEngine ? m_sendEngine->handleObject(this, 0)
                                 : XQ_ERROR(CoreErrors::OBJECT_NOT_INITIALIZED, "send engine");
                if (err) return XQ_TRACE(err);
            }
        }
    }
    // Disconnections outside the send lock (see sendPieces).
    if (failure) {
        // The peer is gone: say so once and refuse later sends, instead of
        // keeping the data queued behind a dead socket.
        disconnect();
        return XQ_TRACE(failure);
    }
    if (unresponsive) return closeUnresponsive(std::string());
    return nullptr;
}

}  // namespace Core
