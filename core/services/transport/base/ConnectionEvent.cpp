#include "core/services/transport/base/ConnectionEvent.h"

#include <ostream>

namespace Core {

namespace {
// Every event but a received message has the empty key; one shared text
// spares an allocation per event.
const Value& emptyKey() {
    static const Value key = Value::fromString(StringValue());
    return key;
}
}  // namespace

ConnectionEvent::ConnectionEvent(Connection* connection)
    : m_connection(Ref<Connection>::share(connection)), m_key(emptyKey()) {}

ConnectionEvent::~ConnectionEvent() = default;

const char* ConnectionEvent::getEventName() const { return "ConnectionEvent"; }

void ConnectionEvent::streamOut(std::ostream& out, Format, int indent) const {
    writeIndent(out, indent);
    out << "<" << getEventName() << " key=\"" << m_key << "\"/>";
}

}  // namespace Core
