#include "common/space/main/message/TakeEvent.h"

#include <ostream>

const Core::Type TakeEvent::TYPE("TakeEvent");
const Core::TClass<TakeEvent> TakeEvent::CLASS(TakeEvent::TYPE);

using namespace MessageItems;

const MessageItem<TakeEvent> TakeEvent::ITEMS[] = {
    scalar<&TakeEvent::m_isSeeded>(),
};

TakeEvent::TakeEvent() : m_isSeeded(false) {}

TakeEvent::TakeEvent(Space* space, Entry* entry, bool isSeeded) : SpaceEvent(space, entry), m_isSeeded(isSeeded) {}

TakeEvent::~TakeEvent() = default;

void TakeEvent::serialize(Core::Encoder& encoder) const { writeNested<SpaceEvent>(encoder, *this, ITEMS); }

int32_t TakeEvent::deserialize(Core::Decoder& decoder) { return readNested<SpaceEvent>(decoder, *this, ITEMS); }

void TakeEvent::streamOut(std::ostream& out, Core::Format format, int indent) const {
    streamEntry(out, format, indent, "TakeEvent");
}
