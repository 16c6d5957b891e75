#include "core/services/transport/tcp/TcpTransport.h"

#include <signal.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/lang/String.h"
#include "core/model/PriorityQueue.h"
#include "core/lang/Utils.h"
#include "core/security/controller/Controller.h"
#include "core/security/cred/X509Identity.h"
#include "core/security/policy/ServerToken.h"
#include "core/security/policy/Token.h"
#include "core/services/transport/TransportErrors.h"
#include "core/services/transport/base/Msg.h"
#include "core/services/transport/tcp/Tcp.h"
#include "core/services/transport/tcp/TcpSendEngine.h"
#include "core/services/transport/tcp/TcpServer.h"
#include "core/services/transport/tcp/TcpSocketFactory.h"
#include "core/services/transport/tcp/TcpUcConnection.h"
#include "core/system/NetworkAddress.h"

namespace Core {

const char* const TcpTransport::SECURE_TRANSPORT_CONTROLLER = "secure.transport.controller";
const char* const TcpTransport::SECURE_TRANSPORT_CLIENT_TOKEN = "secure.transport.client.token";
const char* const TcpTransport::SECURE_TRANSPORT_SERVER_TOKEN = "secure.transport.server.token";
const char* const TcpTransport::DEFAULT_INTERFACE_KEY = "transport.unicast.tcp.default_interface";
const char* const TcpTransport::MAX_SEND_QUEUE_SIZE_KEY = "transport.max_send_queue_size";

namespace {

// The object stored under key, or null.
template <class T>
T* objectAt(Map* map, const char* key) {
    if (!map) return nullptr;
    const Value* v = map->getValue(Value(key));
    return v ? dynamic_cast<T*>(v->getObject()) : nullptr;
}

const Value* valueAt(Map* map, const char* key) {
    if (!map) return nullptr;
    const Value* v = map->getValue(Value(key));
    return (v && !v->isNone()) ? v : nullptr;
}

// A text property, or empty; numbers are taken in their text form.
std::string textAt(Map* map, const char* key) {
    const Value* v = valueAt(map, key);
    if (!v) return std::string();
    StringValue text;
    v->asString(text, true);
    return text.str();
}

// Connections handed to an engine that never ran would keep it, and it them,
// alive for ever.
void drainUnstarted(TcpSendEngine* engine) {
    if (engine->getState() != Actor::CREATED || !engine->getQueue()) return;
    Ref<Object> object;
    while (engine->getQueue()->getTotalCount() > 0 && !engine->getQueue()->dequeue(object, 0))
        object = nullptr;
}
bool parsePort(const std::string& text, unsigned short& port) {
    if (text.empty()) return false;
    uint16_t v = 0;
    if (String(text.c_str()).toUint16(v) != 0) return false;
    port = v;
    return true;
}

}  // namespace

TcpTransport::TcpTransport()
    : Transport(SERVICE_UNICAST),
      m_tcp(nullptr),
      m_lock(new Mutex()),
      m_factory(nullptr),
      m_maxFrameSize(Msg::DEFAULT_MAX_FRAME_SIZE),
      m_maxSendQueueSize(DEFAULT_MAX_SEND_QUEUE_SIZE) {
    m_tcp = new Tcp();
    m_sendEngine = new TcpSendEngine();
    m_sendEngine->setThreadName("TcpSendEngine");
}

TcpTransport::~TcpTransport() {
    // The engine's thread must not outlive the connections it retries.
    if (m_sendEngine && m_sendEngine->getState() != Actor::CREATED) m_sendEngine->stop();
    if (m_sendEngine) drainUnstarted(m_sendEngine.get());
    // Released without stop: the registry closes every socket (so fixed
    // ports are free again) while this transport can still take its
    // connections' disconnections.
    if (m_tcp) m_tcp->stop();
    delete m_tcp;
    m_tcp = nullptr;
    m_lock = nullptr;
    m_connections.clear();
    m_configuration = nullptr;
    m_sendEngine = nullptr;
    m_controller = nullptr;
}

void TcpTransport::setFactory(Factory* factory) { m_factory = factory; }

Ref<Exception> TcpTransport::initialize(Map* configuration) {
    if (configuration) configuration->insert(Value(DEFAULT_INTERFACE_KEY), Value(0u));
    m_configuration = Ref<Map>::share(configuration);
    m_controller = Ref<Controller>::share(objectAt<Controller>(configuration,
                                                               SECURE_TRANSPORT_CONTROLLER));
    m_maxFrameSize = Msg::getMaxFrameSize(configuration);
    m_maxSendQueueSize = getMaxSendQueueSize(configuration);
    // Writing to a reset connection must fail, not end the process.
    signal(SIGPIPE, SIG_IGN);
    return nullptr;
}

uint64_t TcpTransport::getMaxSendQueueSize(const Map* configuration) {
    if (!configuration) return DEFAULT_MAX_SEND_QUEUE_SIZE;
    const Value* v = configuration->getValue(Value(MAX_SEND_QUEUE_SIZE_KEY));
    int64_t limit = 0;
    if (!v || v->asInt64(limit, false, true) != 0 || limit <= 0) return DEFAULT_MAX_SEND_QUEUE_SIZE;
    return static_cast<uint64_t>(limit);
}

Ref<Exception> TcpTransport::start() {
    XQ_RETURN_IF_ERROR(m_tcp->start());
    XQ_RETURN_IF_ERROR(m_sendEngine->start());
    return nullptr;
}

Ref<Exception> TcpTransport::pause() { return nullptr; }

Ref<Exception> TcpTransport::resume() { return nullptr; }

Ref<Exception> TcpTransport::stop() {
    // Frames queued by a stream go out before the engine that writes them
    // stops.
    TList<Ref<TcpUcConnection>> open;
    {
        LockGuard guard(m_lock.get());
        open = m_connections;
    }
    for (auto it = open.begin(); it != open.end(); ++it) (*it)->flushQueued();
    open.clear();
    // An engine that never started has nothing to stop.
    if (m_sendEngine->getState() != Actor::CREATED) XQ_RETURN_IF_ERROR(m_sendEngine->stop());
    drainUnstarted(m_sendEngine.get());
    XQ_RETURN_IF_ERROR(m_tcp->stop());
    TList<Ref<TcpUcConnection>> dropped;
    {
        LockGuard guard(m_lock.get());
        dropped = m_connections;
        m_connections.clear();
    }
    // The last references may go here, outside the list lock.
    dropped.clear();
    return nullptr;
}

Ref<Exception> TcpTransport::createUcConnection(Ref<UcConnection>& out,
                                                Connection::DataFormat format,
                                                ObjectHandler* handler, int32_t priority,
                                                Map* properties) {
    const Value* v = valueAt(properties, "ip_address");
    unsigned int ip = v ? v->getUint32() : 0;
    v = valueAt(properties, "port");
    unsigned short port = v ? v->getUint16() : 0;
    v = valueAt(properties, "rx_buffer_size");
    uint64_t rxBufferSize = v ? v->getUint64() : 0;
    v = valueAt(properties, "isNoBlock");
    unsigned short noBlock = static_cast<unsigned short>(v ? v->getInt16() : 0);
    X509Identity* peerIdentity = objectAt<X509Identity>(properties, "peerIdentity");
    v = valueAt(properties, "discoveryCandidate");
    bool discoveryCandidate = v ? v->getBool() : false;

    Controller* controller = objectAt<Controller>(m_configuration.get(),
                                                  SECURE_TRANSPORT_CONTROLLER);
    Token* token = objectAt<Token>(m_configuration.get(), SECURE_TRANSPORT_CLIENT_TOKEN);
    if (token && !peerIdentity && !token->getCertificate() && discoveryCandidate)
        peerIdentity = X509Identity::BLIND;

    Ref<TcpUcConnection> connection;
    XQ_RETURN_IF_ERROR(TcpSocketFactory::createTcpUcConnection(
        connection, m_sendEngine.get(), this, format, handler, priority, controller, token,
        peerIdentity, true, noBlock));
    out = connection;
    addTcpUcConnection(connection.get());
    connection->setIpAddress(ip);
    connection->setPort(port);
    connection->setRxBufferSize(rxBufferSize);
    return nullptr;
}

bool TcpTransport::parsePortText(const StringValue& text, unsigned short& first,
                                 unsigned short& last, bool& fixedPort) {
    TVector<std::string> parts = Utils::tokenize2(text.str(), "-");
    if (parts.size() == 1) {
        if (!parsePort(parts[0], first)) return false;
        last = first;
        fixedPort = true;
        return true;
    }
    if (parts.size() != 2 || parts[0].empty() || parts[1].empty()) return false;
    if (!parsePort(parts[0], first)) return false;
    if (parts[1] == "*")
        last = TcpServer::RANGE_WILDCARD_PORT;
    else if (!parsePort(parts[1], last))
        return false;
    if (last < first) return false;
    fixedPort = false;
    return true;
}

Ref<Exception> TcpTransport::createServer(Ref<Server>& out, Connection::DataFormat format,
                                          ObjectHandler* handler, int32_t priority,
                                          Map* properties) {
    Ref<TcpServer> server(new TcpServer(this, format, handler, priority));
    out = server;

    std::string interfaceText = textAt(properties, "interface");
    std::string portText = textAt(properties, "port");
    const Value* v = valueAt(properties, "rx_buffer_size");
    uint64_t rxBufferSize = v ? v->getUint64() : 0;

    unsigned int address = 0;
    int rc;
    if (interfaceText.empty()) {
        rc = determineNetworkAddress(&address);
    } else {
        std::vector<char> text(interfaceText.begin(), interfaceText.end());
        text.push_back('\0');
        rc = getNetworkAddress(text.data(), &address);
    }
    if (rc != 0)
        return XQ_ERROR(TransportErrors::BAD_INTERFACE,
                        StringValue("interface=" + interfaceText));
    server->setAddress(address);
    server->setRxBufferSize(rxBufferSize);

    unsigned short first = 0, last = 0;
    bool fixedPort = false;
    if (!parsePortText(StringValue(portText), first, last, fixedPort))
        return XQ_ERROR(TransportErrors::IP_PORT_NOT_AVAILABLE, StringValue("port=" + portText));
    if (fixedPort) {
        server->setPort(first);
        // Port 0 opens as a one-port range, where the kernel chooses.
        server->setPortRange(first, first);
    } else {
        server->setPort(0);
        server->setPortRange(first, last);
    }

    if (m_configuration && m_configuration->isExist(Value(SECURE_TRANSPORT_SERVER_TOKEN))) {
        server->setController(objectAt<Controller>(m_configuration.get(),
                                                   SECURE_TRANSPORT_CONTROLLER));
        server->setServerToken(objectAt<ServerToken>(m_configuration.get(),
                                                     SECURE_TRANSPORT_SERVER_TOKEN));
    }
    return nullptr;
}

Ref<Authenticator> TcpTransport::createAuthenticator() {
    if (m_controller) return m_controller->createAuthenticator();
    return Ref<Authenticator>();
}

void TcpTransport::addTcpUcConnection(TcpUcConnection* connection) {
    LockGuard guard(m_lock.get());
    m_connections.push_back(Ref<TcpUcConnection>::share(connection));
}

void TcpTransport::removeTcpUcConnection(TcpUcConnection* connection) {
    Ref<TcpUcConnection> dropped;  // released after the lock
    LockGuard guard(m_lock.get());
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->get() == connection) {
            dropped = *it;
            m_connections.erase(it);
            return;
        }
    }
}

void TcpTransport::getUcConnections(TList<Ref<TcpUcConnection>>& out) const {
    out.clear();
    LockGuard guard(m_lock.get());
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) out.push_back(*it);
}

Ref<Exception> TcpTransport::getDefaultInterface(unsigned int* address) const {
    if (determineNetworkAddress(address) != 0)
        return XQ_ERROR(TransportErrors::BAD_INTERFACE, "interface=default");
    return nullptr;
}

void TcpTransport::getInterfaces(Map* out) const {
    if (!out) return;
    TVector<unsigned long> addresses = Tcp::getIpAddresses();
    for (uint64_t i = 0; i < addresses.size(); ++i)
        out->insert(Value(static_cast<unsigned long>(i)),
                    Value(static_cast<unsigned int>(addresses[i])));
}

}  // namespace Core
