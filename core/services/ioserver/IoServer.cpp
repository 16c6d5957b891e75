#include "core/services/ioserver/IoServer.h"

#include <sstream>
#include <string>

#include "core/collection/TreeMap.h"
#include "core/lang/Blob.h"
#include "core/lang/CoreErrors.h"
#include "core/services/ioserver/ConsoleConnectionIo.h"
#include "core/services/transport/base/ConnectEvent.h"
#include "core/services/transport/base/ConnectionEvent.h"
#include "core/services/transport/base/DisconnectEvent.h"
#include "core/services/transport/base/ReceiveEvent.h"
#include "core/system/Log.h"

namespace Core {

const char* const IoServer::THREAD_NAME = "IoServer";
const char* const IoServer::DEFAULT_INTERFACE = "127.0.0.1";

namespace {

const StringValue MODULE("");

// handleObject calls under way on this thread (an I/O server released from
// inside one of them must not wait for itself).
thread_local int32_t t_calls = 0;
// Every console end point carries text.
const IoObject::DataType CONSOLE_DATA_TYPE = 1;

std::string dump(const Object* object) {
    std::ostringstream text;
    if (object) object->streamOut(text, FORMAT_EXPANDED, 0);
    return text.str();
}

}  // namespace

IoServer::IoServer()
    : m_interface(DEFAULT_INTERFACE),
      m_maxLineLength(DEFAULT_MAX_LINE_LENGTH),
      m_calls(0),
      m_closing(false) {
    m_threadName = THREAD_NAME;
}

IoServer::~IoServer() {
    // The loop calls this object's overrides: it must end before they go.
    Ref<Exception> err = stop();
    if (err) Log::writeError(err);
    // The listening socket names this object to every connection it
    // accepts: releasing the server closes it, and no accept runs after.
    m_server = nullptr;
    std::vector<Ref<Connection>> open;
    {
        std::lock_guard<std::mutex> guard(m_connectionsLock);
        m_closing = true;
        open.swap(m_connections);
    }
    for (const Ref<Connection>& connection : open) {
        err = connection->disconnect();
        if (err) Log::writeError(err);
        // The actor no longer runs: its consoles go here, once.
        handleDisconnect(connection.get());
    }
    {
        // A transport thread may still be inside handleObject for one of
        // them; it finds m_closing set and touches nothing else.
        std::unique_lock<std::mutex> guard(m_connectionsLock);
        m_idle.wait(guard, [this] { return m_calls <= t_calls; });
    }
    m_transport = nullptr;
    m_ioManager = nullptr;
}

Ref<Exception> IoServer::handleObject(Object* object, int32_t priority) {
    {
        std::lock_guard<std::mutex> guard(m_connectionsLock);
        if (m_closing) return XQ_ERROR(CoreErrors::ACTOR_STOPPED, StringValue());
        ++m_calls;
        ++t_calls;
        ConnectionEvent* event = dynamic_cast<ConnectionEvent*>(object);
        Connection* connection = event ? event->getConnection().get() : nullptr;
        if (connection && dynamic_cast<ConnectEvent*>(object)) {
            m_connections.push_back(Ref<Connection>::share(connection));
        } else if (connection && dynamic_cast<DisconnectEvent*>(object)) {
            for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
                if (it->get() == connection) {
                    m_connections.erase(it);
                    break;
                }
            }
        }
    }
    Ref<Exception> err = Actor::handleObject(object, priority);
    {
        std::lock_guard<std::mutex> guard(m_connectionsLock);
        --t_calls;
        --m_calls;
        m_idle.notify_all();
    }
    return err;
}

Ref<Exception> IoServer::openPort(unsigned short port) {
    if (!m_transport) return XQ_ERROR(CoreErrors::NULL_OBJECT, StringValue("transport=null"));
    // The TCP server's close leaves its socket listening with a plain pointer
    // back to the server, so an open server must never be released.
    if (m_server)
        return XQ_ERROR(CoreErrors::BAD_STATE,
                        StringValue("port already open, port=" + std::to_string(getPort())));

    Ref<Map> properties(new TreeMap());
    properties->insert(Value("port"), Value::fromString(StringValue(std::to_string(port))));
    properties->insert(Value("rx_buffer_size"), Value(static_cast<int32_t>(RX_BUFFER_SIZE)));
    if (!m_interface.isEmpty())
        properties->insert(Value("interface"), Value::fromString(m_interface));

    Ref<Server> server;
    XQ_RETURN_IF_ERROR(m_transport->createServer(server, Connection::DATA_RAW, this, 0,
                                                 properties.get()));
    if (!server) return XQ_ERROR(CoreErrors::NULL_OBJECT, StringValue("server=null"));
    XQ_RETURN_IF_ERROR(server->open(false));
    m_server = server;
    return nullptr;
}

Ref<Exception> IoServer::openPort(unsigned short first, unsigned short last) {
    if (first > last) {
        std::ostringstream msg;
        msg << "port range=" << first << '-' << last;
        return XQ_ERROR(CoreErrors::INVALID_ARG, StringValue(msg.str()));
    }
    Ref<Exception> err;
    // Wider than 16 bits, so a range that ends at 65535 terminates.
    for (uint32_t port = first; port <= last; ++port) {
        err = openPort(static_cast<unsigned short>(port));
        if (!err) return nullptr;
        // No other port can help while one is open already.
        if (m_server) break;
    }
    return XQ_TRACE(err);
}

unsigned short IoServer::getPort() const {
    if (!m_server) return 0;
    Ref<Map> properties = m_server->getProperties();
    const Value* port = properties ? properties->getValue(Value("port")) : nullptr;
    return port ? port->getUint16() : 0;
}

Ref<Exception> IoServer::stop() {
    if (m_server) XQ_RETURN_IF_ERROR(m_server->close());
    XQ_RETURN_IF_ERROR(Actor::stop());
    return nullptr;
}

void IoServer::processObject(Object* object) {
    if (ConnectEvent* connect = dynamic_cast<ConnectEvent*>(object)) {
        handleConnect(connect->getConnection().get());
    } else if (ReceiveEvent* receive = dynamic_cast<ReceiveEvent*>(object)) {
        handleReceive(receive->getConnection().get(), receive);
    } else if (DisconnectEvent* disconnect = dynamic_cast<DisconnectEvent*>(object)) {
        handleDisconnect(disconnect->getConnection().get());
    } else {
        XQ_LOG_CODE(MODULE, LogDefs::ERROR, CoreErrors::BAD_OBJECT, "\n" << dump(object));
    }
}

void IoServer::handleConnect(Connection* connection) {
    if (!connection) return;
    if (!m_ioManager) {
        // Nobody would read what the client types: refuse the console.
        XQ_LOG(MODULE, LogDefs::WARNING, "debug connection refused: no I/O manager");
        Ref<Exception> err = connection->disconnect();
        if (err) Log::writeError(err);
        return;
    }
    Ref<ConsoleConnectionIo> io(
        new ConsoleConnectionIo(connection, CONSOLE_DATA_TYPE, m_maxLineLength));
    connection->setContext(io.get());
    io->setInputHandler(m_ioManager.get());
    m_ioManager->addIoObject(io.get());
}

void IoServer::handleReceive(Connection* connection, Object* event) {
    const ReceiveEvent* receive = static_cast<const ReceiveEvent*>(event);
    Blob* data = dynamic_cast<Blob*>(receive->getBody().getObject());
    if (!data) {
        XQ_LOG_CODE(MODULE, LogDefs::ERROR, CoreErrors::BAD_OBJECT, "\n" << dump(event));
        return;
    }
    Ref<IoObject> io = ref_cast<IoObject>(connection ? connection->getContext()
                                                           : Ref<Object>());
    if (!io) return;
    Ref<Exception> err = io->input(data);
    if (err)
        XQ_LOG_CODE(MODULE, LogDefs::ERROR, CoreErrors::UNHANDLED_EXCEPTION,
                    "\n" << dump(err.get()));
}

void IoServer::handleDisconnect(Connection* connection) {
    if (!connection) return;
    Ref<IoObject> io = ref_cast<IoObject>(connection->getContext());
    if (!io) return;
    // The end point holds its connection and the connection its context:
    // clearing the context breaks that cycle, and a late second event finds
    // no console to remove again.
    connection->setContext(nullptr);
    if (m_ioManager) m_ioManager->removeIoObject(io.get());
    io->setInputHandler(nullptr);
    // Gone from the logger too, or every closed console would stay in memory
    // and fail each log line sent to it.
    if (ConnectionIo* console = dynamic_cast<ConnectionIo*>(io.get())) console->unregisterOutput();
}

}  // namespace Core
