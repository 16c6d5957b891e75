#include "common/space/main/message/RollbackEvent.h"

#include <ostream>

const Core::Type RollbackEvent::TYPE("RollbackEvent");
const Core::TClass<RollbackEvent> RollbackEvent::CLASS(RollbackEvent::TYPE);

RollbackEvent::RollbackEvent() = default;

RollbackEvent::RollbackEvent(Space* space, Core::ResourceId* entryId)
    : SpaceEvent(space, nullptr), m_entryId(Core::Ref<Core::ResourceId>::share(entryId)) {}

RollbackEvent::~RollbackEvent() = default;
