#include "common/space/main/message/CommitEvent.h"

#include <ostream>

const Core::Type CommitEvent::TYPE("CommitEvent");
const Core::TClass<CommitEvent> CommitEvent::CLASS(CommitEvent::TYPE);

CommitEvent::CommitEvent() = default;

CommitEvent::CommitEvent(Space* space, Core::ResourceId* entryId)
    : SpaceEvent(space, nullptr), m_entryId(Core::Ref<Core::ResourceId>::share(entryId)) {}

CommitEvent::~CommitEvent() = default;
