#include "core/services/transport/tcp/TcpServer.h"

#include <sstream>

#include "core/collection/TreeMap.h"
#include "core/security/controller/Controller.h"
#include "core/security/policy/ServerToken.h"
#include "core/services/transport/TransportErrors.h"
#include "core/services/transport/tcp/Tcp.h"
#include "core/services/transport/tcp/TcpTransport.h"
#include "core/services/transport/tcp/TcpUcConnection.h"

namespace Core {

namespace {
const char* const SECURITY_INIT_FAILURE = "security_init_failure";
const char* const INVALID_DISCOVERY_URL = "invalid_discovery_url";
}  // namespace

TcpServer::TcpServer(Transport* transport, Connection::DataFormat format,
                     ObjectHandler* handler, int32_t priority)
    : Server(transport, format, handler, priority),
      m_address(0),
      m_port(0),
      m_firstPort(0),
      m_lastPort(0),
      m_rxBufferSize(0),
      m_transportRef(Ref<Transport>::share(transport)),
      m_opened(false) {}

TcpServer::~TcpServer() {
    TcpTransport* transport = m_opened ? dynamic_cast<TcpTransport*>(m_transport) : nullptr;
    if (transport && transport->getTcp())
        transport->getTcp()->closeListenSockets(reinterpret_cast<unsigned long>(this));
    m_serverToken = nullptr;
    m_controller = nullptr;
    m_transportRef = nullptr;
}

void TcpServer::setController(Controller* controller) {
    m_controller = Ref<Controller>::share(controller);
}

void TcpServer::setServerToken(ServerToken* token) {
    m_serverToken = Ref<ServerToken>::share(token);
}

Ref<Map> TcpServer::getProperties() const {
    Ref<Map> properties(new TreeMap());
    properties->insert(Value("ip_address"), Value(static_cast<unsigned int>(m_address)));
    properties->insert(Value("port"), Value(static_cast<unsigned short>(m_port)));
    return properties;
}

Ref<Exception> TcpServer::openOn(unsigned short port, bool remote, unsigned short& bound) {
    TcpTransport* transport = dynamic_cast<TcpTransport*>(m_transport);
    if (!transport) return XQ_ERROR(TransportErrors::BAD_SERVICE, "not a tcp transport");
    m_opened = true;
    return transport->getTcp()->open(m_address, port, &TcpUcConnection::tcpCallback,
                                     reinterpret_cast<unsigned long>(this), m_rxBufferSize,
                                     m_controller.get(), m_serverToken.get(), remote, &bound);
}

Ref<Exception> TcpServer::open(bool remote) {
    if (m_port != 0) {
        unsigned short bound = 0;
        Ref<Exception> err = openOn(m_port, remote, bound);
        if (!err) return nullptr;
        std::ostringstream msg;
        msg << ipToString(m_address) << ':' << m_port;
        if (err->getLastCause() == SECURITY_INIT_FAILURE) msg << ' ' << err->getLastMsg();
        err->addExceptionFrame(TransportErrors::IP_PORT_NOT_AVAILABLE, StringValue(msg.str()),
                               XQ_FILE, __LINE__, __func__);
        return err;
    }
    std::string reason;
    // Wider than 16 bits, so a range that ends at 65535 terminates.
    for (uint32_t p = m_firstPort; p <= m_lastPort; ++p) {
        unsigned short bound = 0;
        Ref<Exception> err = openOn(static_cast<unsigned short>(p), false, bound);
        if (!err) {
            // Port 0 binds where the kernel chooses; report that port.
            m_port = bound != 0 ? bound : static_cast<unsigned short>(p);
            return nullptr;
        }
        StringValue cause = err->getLastCause();
        if (cause == SECURITY_INIT_FAILURE) {
            reason = " " + err->getLastMsg().str();
        } else if (cause == INVALID_DISCOVERY_URL) {
            reason = " " + err->getLastMsg().str();
            break;
        } else {
            reason.clear();
        }
    }
    std::ostringstream msg;
    if (!reason.empty())
        msg << reason;
    else
        msg << ipToString(m_address) << ':' << m_firstPort << '-' << m_lastPort;
    return XQ_ERROR(TransportErrors::IP_PORT_NOT_AVAILABLE, StringValue(msg.str()));
}

Ref<Exception> TcpServer::close() { return nullptr; }

}  // namespace Core
