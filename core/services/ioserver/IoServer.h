#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/model/Actor.h"
#include "core/services/ioserver/IoManager.h"
#include "core/services/transport/base/Server.h"
#include "core/services/transport/base/Transport.h"

namespace Core {

// The debug port: an actor that turns the connections of one TCP server into
// console end points of an I/O manager. Each accepted connection gets a
// ConsoleConnectionIo as its context, added to the manager; its complete
// input lines go to the manager's handleInput and whatever the manager
// writes to the end point goes back with CR LF line ends. Every connection
// event is handled on the actor's own thread "IoServer".
//
// Starting the debug port (the owner, e.g. the process context):
//
//   Ref<IoServer> io(new IoServer());
//   io->setIoManager(commandLine);               // before the first connection
//   Ref<Transport> tcp;
//   XQ_RETURN_IF_ERROR(TransportFactory::instance()->createUcTransport(tcp, config));
//   XQ_RETURN_IF_ERROR(tcp->start());
//   io->setTransport(tcp.get());
//   XQ_RETURN_IF_ERROR(io->openPort(first, last));   // or openPort(port)
//   XQ_RETURN_IF_ERROR(io->start());
//
// Stopping it: stop the transport first (its connections close, and every
// console gets its removeIoObject while the actor still runs), then stop()
// the I/O server, then drop it. Dropped while its transport runs, the I/O
// server closes its listening socket and the connections it accepted (their
// consoles are removed then) before it goes, so nothing posts to it later.
class IoServer : public Actor {
public:
    static const char* const THREAD_NAME;        // "IoServer"
    // Where the port listens unless another interface is set.
    static const char* const DEFAULT_INTERFACE;  // "127.0.0.1"
    static constexpr uint32_t DEFAULT_MAX_LINE_LENGTH = 4096;
    static constexpr int32_t RX_BUFFER_SIZE = 1024;

    // Threaded, default actor settings, named "IoServer"; no I/O manager,
    // transport or server.
    IoServer();
    // Stops the actor; closes the listening socket and the connections still
    // open, removing their consoles; then releases the transport and the
    // manager.
    ~IoServer() override;

    // Both are set before openPort and start and not changed afterwards.
    void setIoManager(IoManager* manager) { m_ioManager = Ref<IoManager>::share(manager); }
    const Ref<IoManager>& getIoManager() const { return m_ioManager; }
    void setTransport(Transport* transport) { m_transport = Ref<Transport>::share(transport); }
    const Ref<Transport>& getTransport() const { return m_transport; }
    // The transport's "interface" text for the next openPort: an address or
    // interface name; empty means the host's own network address.
    void setInterface(const StringValue& interfaceText) { m_interface = interfaceText; }
    const StringValue& getInterface() const { return m_interface; }
    // The line limit of consoles connected from now on (0 is taken as 1).
    void setMaxLineLength(uint32_t length) { m_maxLineLength = length; }
    uint32_t getMaxLineLength() const { return m_maxLineLength; }

    // Creates a raw-byte server on the port (0: one the kernel chooses) with
    // this actor as its handler, priority 0, and opens it. Only one port is
    // ever opened: the TCP server's close leaves its socket listening, so an
    // opened server is kept and a second openPort fails with "bad_state".
    // Other failures ("null_object" without a transport, the transport's
    // error for a bad interface or a port in use) are returned with a frame,
    // and no server is kept.
    Ref<Exception> openPort(unsigned short port);
    // openPort on each port from first to last in turn until one opens; the
    // last port's error when none does ("invalid_arg" when first > last).
    Ref<Exception> openPort(unsigned short first, unsigned short last);
    const Ref<Server>& getServer() const { return m_server; }
    // The port the server listens on; 0 without a server.
    unsigned short getPort() const;

    // Closes the server (it stays in m_server), then stops the actor; a
    // failure of either is returned with a frame. Open connections stay open.
    Ref<Exception> stop() override;
    // On the actor's thread: connect, receive and disconnect events of the
    // server's connections; anything else is logged as "bad_object".
    void processObject(Object* object) override;
    // Keeps a list of the open connections (taken as they are accepted and
    // left as they close, on the transport's thread), then queues the event.
    Ref<Exception> handleObject(Object* object, int32_t priority) override;

private:
    void handleConnect(Connection* connection);
    void handleReceive(Connection* connection, Object* event);
    void handleDisconnect(Connection* connection);

    Ref<IoManager> m_ioManager;
    Ref<Transport> m_transport;
    Ref<Server> m_server;
    StringValue m_interface;
    uint32_t m_maxLineLength;
    // The open connections, and handleObject calls under way: the
    // destructor closes the first and waits for the second.
    std::mutex m_connectionsLock;
    std::condition_variable m_idle;
    std::vector<Ref<Connection>> m_connections;
    int32_t m_calls;
    bool m_closing;
};

}  // namespace Core
