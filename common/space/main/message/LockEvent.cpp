#include "common/space/main/message/LockEvent.h"

#include <ostream>

const Core::Type LockEvent::TYPE("LockEvent");
const Core::TClass<LockEvent> LockEvent::CLASS(LockEvent::TYPE);

LockEvent::LockEvent() = default;

LockEvent::LockEvent(Space* space, Entry* entry) : SpaceEvent(space, entry) {}

LockEvent::~LockEvent() = default;
