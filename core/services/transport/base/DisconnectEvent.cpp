#include "core/services/transport/base/DisconnectEvent.h"

namespace Core {

DisconnectEvent::DisconnectEvent(Connection* connection, bool noBlock)
    : ConnectionEvent(connection), m_noBlock(noBlock) {}

DisconnectEvent::~DisconnectEvent() = default;

const char* DisconnectEvent::getEventName() const { return "DisconnectEvent"; }

}  // namespace Core
