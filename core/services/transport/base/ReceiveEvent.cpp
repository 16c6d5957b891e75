#include "core/services/transport/base/ReceiveEvent.h"

namespace Core {

ReceiveEvent::ReceiveEvent(Connection* connection) : ConnectionEvent(connection) {}

ReceiveEvent::~ReceiveEvent() = default;

const char* ReceiveEvent::getEventName() const { return "ReceiveEvent"; }

}  // namespace Core
