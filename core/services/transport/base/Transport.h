#pragma once

#include <cstdint>

#include "core/collection/Map.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/model/ObjectHandler.h"
#include "core/security/controller/Authenticator.h"
#include "core/services/transport/base/Connection.h"

namespace Core {

class McConnection;
class Server;
class UcConnection;

// A maker of connections and servers of one service kind: the TCP transport
// (unicast) or a discovery plug-in's transport (multicast).
class Transport : public Object {
public:
    enum Service : int32_t { SERVICE_UNICAST = 0, SERVICE_MULTICAST = 1 };

    explicit Transport(Service service) : m_service(service) {}
    ~Transport() override;

    // Hands over the type registry through which received objects are made.
    virtual void setFactory(Factory* factory) = 0;
    // Configures the transport from a map of settings.
    virtual Ref<Exception> initialize(Map* configuration) = 0;
    virtual Ref<Exception> start() = 0;
    virtual Ref<Exception> pause() = 0;
    virtual Ref<Exception> resume() = 0;
    virtual Ref<Exception> stop() = 0;

    // The defaults refuse with "bad_service" and leave out untouched; a
    // transport overrides what it offers.
    virtual Ref<Exception> createUcConnection(Ref<UcConnection>& out,
                                              Connection::DataFormat format,
                                              ObjectHandler* handler, int32_t priority,
                                              Map* properties);
    virtual Ref<Exception> createMcConnection(Ref<McConnection>& out,
                                              Connection::DataFormat format,
                                              ObjectHandler* handler, int32_t priority,
                                              Map* properties);
    virtual Ref<Exception> createServer(Ref<Server>& out, Connection::DataFormat format,
                                        ObjectHandler* handler, int32_t priority,
                                        Map* properties);
    // Null unless the transport carries authenticated connections.
    virtual Ref<Authenticator> createAuthenticator();

    Service getService() const { return m_service; }

private:
    Service m_service;
};

}  // namespace Core
