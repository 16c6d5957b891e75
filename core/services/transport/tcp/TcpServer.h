#pragma once

#include <cstdint>

#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/services/transport/base/Server.h"
#include "core/services/transport/base/Transport.h"

namespace Core {

class Controller;
class ServerToken;

// A TCP server: opens a listening socket through its transport's registry on
// one fixed port, or on the first free port of a range. Every accepted
// connection gets the server's transport, data format, handler and priority.
class TcpServer : public Server {
public:
    // The largest port a range written with "*" reaches.
    static constexpr unsigned short RANGE_WILDCARD_PORT = 32767;

    TcpServer(Transport* transport, Connection::DataFormat format, ObjectHandler* handler,
              int32_t priority);
    // Closes and unregisters the listening socket first: it names this
    // server to every connection it accepts.
    ~TcpServer() override;

    // "ip_address" (uint32) and "port" (uint16): after open, the port bound.
    Ref<Map> getProperties() const override;
    // remote: the listening socket serves remote clients (fixed port only).
    Ref<Exception> open(bool remote) override;
    // Nothing: the listening socket closes when the registry stops or this
    // server is released, whichever comes first.
    Ref<Exception> close() override;

    void setAddress(unsigned int address) { m_address = address; }
    unsigned int getAddress() const { return m_address; }
    void setPort(unsigned short port) { m_port = port; }
    unsigned short getPort() const { return m_port; }
    void setPortRange(unsigned short first, unsigned short last) {
        m_firstPort = first;
        m_lastPort = last;
    }
    unsigned short getFirstPort() const { return m_firstPort; }
    unsigned short getLastPort() const { return m_lastPort; }
    void setRxBufferSize(uint64_t size) { m_rxBufferSize = size; }
    uint64_t getRxBufferSize() const { return m_rxBufferSize; }
    void setController(Controller* controller);
    Controller* getController() const { return m_controller.get(); }
    void setServerToken(ServerToken* token);
    ServerToken* getServerToken() const { return m_serverToken.get(); }

private:
    Ref<Exception> openOn(unsigned short port, bool remote, unsigned short& bound);

    unsigned int m_address;
    unsigned short m_port;
    unsigned short m_firstPort;
    unsigned short m_lastPort;
    uint64_t m_rxBufferSize;
    Ref<Controller> m_controller;
    Ref<ServerToken> m_serverToken;
    // Keeps the transport, whose registry polls the listening socket, alive
    // until that socket is closed.
    Ref<Transport> m_transportRef;
    // A listening socket was opened for this server.
    bool m_opened;
};

}  // namespace Core
