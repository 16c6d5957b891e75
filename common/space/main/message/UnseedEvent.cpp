#include "common/space/main/message/UnseedEvent.h"

#include <ostream>

const Core::Type UnseedEvent::TYPE("UnseedEvent");
const Core::TClass<UnseedEvent> UnseedEvent::CLASS(UnseedEvent::TYPE);

UnseedEvent::UnseedEvent() = default;

UnseedEvent::UnseedEvent(Space* space, Entry* entry) : SpaceEvent(space, entry) {}

UnseedEvent::~UnseedEvent() = default;

void UnseedEvent::streamOut(std::ostream& out, Core::Format format, int indent) const {
    streamEntry(out, format, indent, "UnseedEvent");
}
