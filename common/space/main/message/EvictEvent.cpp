#include "common/space/main/message/EvictEvent.h"

#include <ostream>

const Core::Type EvictEvent::TYPE("EvictEvent");
const Core::TClass<EvictEvent> EvictEvent::CLASS(EvictEvent::TYPE);

EvictEvent::EvictEvent() : m_isSeeded(false) {}

EvictEvent::EvictEvent(Space* space, Entry* entry, bool isSeeded) : SpaceEvent(space, entry), m_isSeeded(isSeeded) {}

EvictEvent::~EvictEvent() = default;

void EvictEvent::streamOut(std::ostream& out, Core::Format format, int indent) const {
    streamEntry(out, format, indent, "EvictEvent");
}
