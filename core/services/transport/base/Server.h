#pragma once

#include <cstdint>

#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/model/ObjectHandler.h"
#include "core/services/transport/base/Connection.h"

namespace Core {

class Transport;

// Accepts unicast connections; every accepted connection gets the server's
// transport, data format, handler and priority.
class Server : public Object {
public:
    Server(Transport* transport, Connection::DataFormat format, ObjectHandler* handler,
           int32_t priority);
    ~Server() override;

    // A map describing the server (its address and port, say).
    virtual Ref<Map> getProperties() const = 0;
    virtual Ref<Exception> open(bool flag) = 0;
    virtual Ref<Exception> close() = 0;

    Transport* getTransport() const { return m_transport; }
    Connection::DataFormat getDataFormat() const { return m_dataFormat; }
    ObjectHandler* getHandler() const { return m_handler; }
    int32_t getPriority() const { return m_priority; }

protected:
    Transport* m_transport;
    Connection::DataFormat m_dataFormat;
    ObjectHandler* m_handler;
    int32_t m_priority;
};

}  // namespace Core
