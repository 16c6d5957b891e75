#include "common/space/main/message/ExpireEvent.h"

#include <ostream>

const Core::Type ExpireEvent::TYPE("ExpireEvent");
const Core::TClass<ExpireEvent> ExpireEvent::CLASS(ExpireEvent::TYPE);

ExpireEvent::ExpireEvent() : m_isSeeded(false) {}

ExpireEvent::ExpireEvent(Space* space, Entry* entry, bool isSeeded) : SpaceEvent(space, entry), m_isSeeded(isSeeded) {}

ExpireEvent::~ExpireEvent() = default;

void ExpireEvent::streamOut(std::ostream& out, Core::Format format, int indent) const {
    streamEntry(out, format, indent, "ExpireEvent");
}
