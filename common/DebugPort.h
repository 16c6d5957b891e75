#pragma once

#include <atomic>
#include <cstdint>

#include "core/concurrency/Mutex.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/services/ioserver/IoManager.h"
#include "core/services/ioserver/IoServer.h"
#include "core/services/transport/base/Transport.h"

// The debug port of a process: a TCP port on which the member command line
// is offered to telnet-style connections. The debug I/O server listens on it
// over a TCP transport of its own (on the loopback interface unless told
// otherwise) and hands every connection to the session handler as a console.
//
// It goes from off to on once a port has opened, and to switched off for good
// by disable(), from either state; once on or switched off, enable() does
// nothing. The process context has one, behind its lock.
//
//   Ref<DebugPort> debug(new DebugPort(commandLine));
//   XQ_RETURN_IF_ERROR(debug->enable("9000-9010"));   // the first free port
//   ...
//   debug->disable();
class DebugPort : public Core::Object {
public:
    static const char* const TRANSPORT_NAME;  // "IoServer"

    // The handler is kept (counted) as the I/O server's session handler.
    explicit DebugPort(Core::IoManager* sessionHandler);
    // Closes the port and its connections when it is still open.
    ~DebugPort() override;

    // Opens the port of the text: one port ("9000"), a range tried in
    // increasing order ("9000-9010"), or a range up to the last port
    // ("9000-*"). A "-" at the very end is ignored. A text that is no port or
    // range fails with CommonErrors::COMMAND_LINE_ARG_INVALID ("[text] port
    // is invalid" or "[low-high] port range is invalid"); a single port that
    // cannot be opened gives the I/O server's error. When no port of a range
    // opens, the attempt is logged at FINE and null is returned with the port
    // still off, so that a later call may try again.
    Core::Ref<Core::Exception> enable(const Core::StringValue& portText);
    // Switches the port off for good: closes the listening port and every
    // open connection, so that no console outlives the switch, and stops the
    // I/O server.
    Core::Ref<Core::Exception> disable();

    // Lock-free reads for the configuration-file poller.
    bool isEnabled() const { return m_enabled.load(); }
    bool isDisabled() const { return m_disabled.load(); }
    // The port listened on; 0 while off.
    uint16_t getPort() const { return m_port.load(); }

    const Core::Ref<Core::IoServer>& getIoServer() const { return m_ioServer; }

private:
    // Creates and starts the transport on the first use.
    Core::Ref<Core::Exception> createTransport();
    // Starts the server once a port is open, and marks the port on.
    Core::Ref<Core::Exception> started();

    Core::Ref<Core::Mutex> m_lock;
    Core::Ref<Core::IoServer> m_ioServer;
    Core::Ref<Core::Transport> m_transport;
    std::atomic<bool> m_enabled;
    std::atomic<bool> m_disabled;
    std::atomic<uint16_t> m_port;
};
