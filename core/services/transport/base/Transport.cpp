#include "core/services/transport/base/Transport.h"

#include "core/security/controller/Authenticator.h"
#include "core/services/transport/TransportErrors.h"
#include "core/services/transport/base/McConnection.h"
#include "core/services/transport/base/Server.h"
#include "core/services/transport/base/UcConnection.h"

namespace Core {

Transport::~Transport() = default;

Ref<Exception> Transport::createUcConnection(Ref<UcConnection>&, Connection::DataFormat,
                                             ObjectHandler*, int32_t, Map*) {
    return XQ_ERROR(TransportErrors::BAD_SERVICE, StringValue());
}

Ref<Exception> Transport::createMcConnection(Ref<McConnection>&, Connection::DataFormat,
                                             ObjectHandler*, int32_t, Map*) {
    return XQ_ERROR(TransportErrors::BAD_SERVICE, StringValue());
}

Ref<Exception> Transport::createServer(Ref<Server>&, Connection::DataFormat, ObjectHandler*,
                                       int32_t, Map*) {
    return XQ_ERROR(TransportErrors::BAD_SERVICE, StringValue());
}

Ref<Authenticator> Transport::createAuthenticator() { return Ref<Authenticator>(); }

}  // namespace Core
