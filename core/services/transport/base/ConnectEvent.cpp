#include "core/services/transport/base/ConnectEvent.h"

namespace Core {

ConnectEvent::ConnectEvent(Connection* connection, bool noBlock)
    : ConnectionEvent(connection), m_noBlock(noBlock) {}

ConnectEvent::~ConnectEvent() = default;

const char* ConnectEvent::getEventName() const { return "ConnectEvent"; }

}  // namespace Core
