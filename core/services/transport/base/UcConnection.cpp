#include "core/services/transport/base/UcConnection.h"

namespace Core {

UcConnection::UcConnection(Transport* transport, DataFormat format, ObjectHandler* handler,
                           int32_t priority)
    : Connection(transport, SERVICE_UNICAST, format, handler, priority), m_receiveCount(0) {}

UcConnection::~UcConnection() = default;

}  // namespace Core
