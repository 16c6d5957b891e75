#pragma once

#include <cstdint>

#include "core/collection/Map.h"
#include "core/collection/TList.h"
#include "core/concurrency/Mutex.h"
#include "core/lang/Exception.h"
#include "core/services/transport/base/Transport.h"

namespace Core {

class Controller;
class Tcp;
class TcpSendEngine;
class TcpUcConnection;

// The unicast transport over TCP: owns the socket registry with its poll
// thread and the send engine, makes outgoing connections and servers from
// property maps, and keeps the list of its live connections.
//
// Configuration keys: "secure.transport.controller", ".client.token" and
// ".server.token" (objects that switch on secure sockets), the frame-size
// limit of Msg::MAX_FRAME_SIZE_KEY and the send-queue limit of
// MAX_SEND_QUEUE_SIZE_KEY. Listen properties: "interface", "port"
// (a port, "first-last" or "first-*"), "rx_buffer_size". Connection
// properties: "ip_address", "port", "rx_buffer_size", "isNoBlock",
// "peerIdentity", "discoveryCandidate".
class TcpTransport : public Transport {
public:
    static const char* const SECURE_TRANSPORT_CONTROLLER;
    static const char* const SECURE_TRANSPORT_CLIENT_TOKEN;
    static const char* const SECURE_TRANSPORT_SERVER_TOKEN;
    static const char* const DEFAULT_INTERFACE_KEY;
    // The most bytes a connection may hold queued for a peer that does not
    // read them fast enough; past it the connection is closed as
    // unresponsive. A number or a decimal text; absent, zero or unreadable
    // gives the default.
    static const char* const MAX_SEND_QUEUE_SIZE_KEY;  // "transport.max_send_queue_size"
    static constexpr uint64_t DEFAULT_MAX_SEND_QUEUE_SIZE = 64ull * 1024 * 1024;

    TcpTransport();
    ~TcpTransport() override;

    void setFactory(Factory* factory) override;
    // Never fails.
    Ref<Exception> initialize(Map* configuration) override;
    // The registry's poll thread, then the send engine.
    Ref<Exception> start() override;
    Ref<Exception> pause() override;
    Ref<Exception> resume() override;
    // The send engine, then the registry (which closes every socket, so each
    // connection reports its disconnection); then the list is emptied.
    Ref<Exception> stop() override;
    // A connection to "ip_address":"port", created but not connected.
    Ref<Exception> createUcConnection(Ref<UcConnection>& out, Connection::DataFormat format,
                                      ObjectHandler* handler, int32_t priority,
                                      Map* properties) override;
    // A server for the listen properties, created but not opened; it stays in
    // out also when the properties are refused.
    Ref<Exception> createServer(Ref<Server>& out, Connection::DataFormat format,
                                ObjectHandler* handler, int32_t priority,
                                Map* properties) override;
    Ref<Authenticator> createAuthenticator() override;

    void addTcpUcConnection(TcpUcConnection* connection);
    void removeTcpUcConnection(TcpUcConnection* connection);
    void getUcConnections(TList<Ref<TcpUcConnection>>& out) const;
    Ref<Exception> getDefaultInterface(unsigned int* address) const;
    void getInterfaces(Map* out) const;

    Tcp* getTcp() const { return m_tcp; }
    TcpSendEngine* getSendEngine() const { return m_sendEngine.get(); }
    Controller* getController() const { return m_controller.get(); }
    uint32_t getMaxFrameSize() const { return m_maxFrameSize; }
    uint64_t getMaxSendQueueSize() const { return m_maxSendQueueSize; }
    static uint64_t getMaxSendQueueSize(const Map* configuration);

    // Reads a port text into a fixed port (first == last, fixedPort true) or
    // a range; false when the text is no port or range.
    static bool parsePortText(const StringValue& text, unsigned short& first,
                              unsigned short& last, bool& fixedPort);

private:
    Tcp* m_tcp;
    Ref<Controller> m_controller;
    Ref<TcpSendEngine> m_sendEngine;
    Ref<Map> m_configuration;
    TList<Ref<TcpUcConnection>> m_connections;
    Ref<Mutex> m_lock;
    Factory* m_factory;
    uint32_t m_maxFrameSize;
    uint64_t m_maxSendQueueSize;
};

}  // namespace Core
