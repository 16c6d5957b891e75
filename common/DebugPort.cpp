#include "common/DebugPort.h"

#include <string>

#include "common/CommonErrors.h"
#include "core/collection/HashMap.h"
#include "core/concurrency/Lock.h"
#include "core/lang/String.h"
#include "core/lang/Utils.h"
#include "core/services/transport/TransportFactory.h"
#include "core/system/Log.h"

const char* const DebugPort::TRANSPORT_NAME = "IoServer";

namespace {

const Core::StringValue DEFAULT_MODULE;
const Core::StringValue COMMON_MODULE("common");
const Core::StringValue SECURITY_MODULE("security");

bool readPort(const std::string& text, uint16_t& port) {
    return Core::StringValue(text).getString()->toUint16(port) == 0;
}

}  // namespace

DebugPort::DebugPort(Core::IoManager* sessionHandler)
    : m_lock(new Core::Mutex()),
      m_ioServer(new Core::IoServer()),
      m_enabled(false),
      m_disabled(false),
      m_port(0) {
    m_ioServer->setIoManager(sessionHandler);
}

DebugPort::~DebugPort() {
    // The transport's connections post to the server: they go first.
    if (!m_disabled && m_transport) m_transport->stop();
    m_ioServer->stop();
}

Core::Ref<Core::Exception> DebugPort::createTransport() {
    if (m_transport) return nullptr;
    Core::Ref<Core::HashMap> properties(new Core::HashMap());
    properties->insert(Core::Value("transport_name"), Core::Value(TRANSPORT_NAME));
    Core::Ref<Core::Transport> transport;
    XQ_RETURN_IF_ERROR(Core::TransportFactory::instance()->createUcTransport(transport,
                                                                            properties.get()));
    XQ_RETURN_IF_ERROR(transport->start());
    m_transport = transport;
    m_ioServer->setTransport(transport.get());
    return nullptr;
}

Core::Ref<Core::Exception> DebugPort::enable(const Core::StringValue& portText) {
    Core::LockGuard guard(m_lock.get());
    if (m_disabled || m_enabled) return nullptr;

    // The text is checked before anything is made for it.
    Core::TVector<std::string> parts = Core::Utils::tokenize2(portText.str(), "-");
    if (parts.size() == 1) {
        uint16_t port = 0;
        if (!readPort(parts[0], port))
            return XQ_ERROR(CommonErrors::COMMAND_LINE_ARG_INVALID,
                            Core::StringValue("[" + portText.str() + "] port is invalid"));
        XQ_RETURN_IF_ERROR(createTransport());
        XQ_RETURN_IF_ERROR(m_ioServer->openPort(port));
        return started();
    }
    if (parts.size() != 2)
        return XQ_ERROR(CommonErrors::COMMAND_LINE_ARG_INVALID,
                        Core::StringValue("[" + portText.str() + "] port is invalid"));

    const std::string low = parts[0];
    const std::string high = parts[1] == "*" ? "65535" : parts[1];
    uint16_t first = 0;
    uint16_t last = 0;
    if (!readPort(low, first) || !readPort(high, last) || last < first)
        return XQ_ERROR(CommonErrors::COMMAND_LINE_ARG_INVALID,
                        Core::StringValue("[" + low + "-" + high + "] port range is invalid"));
    XQ_RETURN_IF_ERROR(createTransport());
    // A port that cannot be opened is only one that is taken: the next one is
    // tried.
    bool opened = false;
    for (uint32_t port = first; port <= last && !opened; ++port)
        opened = !m_ioServer->openPort(static_cast<uint16_t>(port));
    if (!opened) {
        XQ_LOG(DEFAULT_MODULE, Core::LogDefs::FINE,
               "could not find any available port, range=" << portText);
        return nullptr;
    }
    return started();
}

Core::Ref<Core::Exception> DebugPort::started() {
    XQ_RETURN_IF_ERROR(m_ioServer->start());
    m_port = m_ioServer->getPort();
    XQ_LOG(COMMON_MODULE, Core::LogDefs::INFO, "debug port opened, port=" << m_port.load());
    m_enabled = true;
    return nullptr;
}

Core::Ref<Core::Exception> DebugPort::disable() {
    Core::LockGuard guard(m_lock.get());
    const bool wasDisabled = m_disabled.exchange(true);
    Core::Ref<Core::Exception> first;
    if (!wasDisabled) {
        // Stopping the transport closes the open connections too: a console
        // opened before the switch must not stay.
        if (m_transport) {
            Core::Ref<Core::Exception> err = m_transport->stop();
            if (err) first = XQ_TRACE(err);
        }
        Core::Ref<Core::Exception> err = m_ioServer->stop();
        if (err && !first) first = XQ_TRACE(err);
    }
    if (first) return first;
    XQ_LOG(SECURITY_MODULE, Core::LogDefs::FINE, "Debug port disabled");
    return nullptr;
}
