#include "common/space/main/message/SeedEvent.h"

#include <ostream>

const Core::Type SeedEvent::TYPE("SeedEvent");
const Core::TClass<SeedEvent> SeedEvent::CLASS(SeedEvent::TYPE);

SeedEvent::SeedEvent() = default;

SeedEvent::SeedEvent(Space* space, Entry* entry) : SpaceEvent(space, entry) {}

SeedEvent::~SeedEvent() = default;

void SeedEvent::streamOut(std::ostream& out, Core::Format format, int indent) const {
    streamEntry(out, format, indent, "SeedEvent");
}
