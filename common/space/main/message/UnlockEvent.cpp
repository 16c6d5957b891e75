#include "common/space/main/message/UnlockEvent.h"

const Core::Type UnlockEvent::TYPE("UnlockEvent");
const Core::TClass<UnlockEvent> UnlockEvent::CLASS(UnlockEvent::TYPE);

using namespace MessageItems;

const MessageItem<UnlockEvent> UnlockEvent::ITEMS[] = {
    object<&UnlockEvent::m_entryId, REQUIRED>(),
};

UnlockEvent::UnlockEvent() = default;

UnlockEvent::UnlockEvent(Space* space, Core::ResourceId* entryId)
    : SpaceEvent(space, nullptr), m_entryId(Core::Ref<Core::ResourceId>::share(entryId)) {}

UnlockEvent::~UnlockEvent() = default;

void UnlockEvent::serialize(Core::Encoder& encoder) const { writeNested<SpaceEvent>(encoder, *this, ITEMS); }

int32_t UnlockEvent::deserialize(Core::Decoder& decoder) { return readNested<SpaceEvent>(decoder, *this, ITEMS); }
