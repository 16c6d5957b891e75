#include "core/services/transport/base/McConnection.h"

namespace Core {

McConnection::McConnection(Transport* transport, DataFormat format, ObjectHandler* handler,
                           int32_t priority)
    : Connection(transport, SERVICE_MULTICAST, format, handler, priority) {}

McConnection::~McConnection() = default;

}  // namespace Core
