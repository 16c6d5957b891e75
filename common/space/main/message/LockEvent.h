#pragma once

#include <iosfwd>

#include "common/space/main/message/SpaceEvent.h"

// An entry was locked. Its block is the "SpaceEvent" block: its
// own members do not travel and come back at their defaults.
class LockEvent : public SpaceEvent {
public:
    LockEvent();
    LockEvent(Space* space, Entry* entry);
    ~LockEvent() override;

    const Core::Type& getCommonType() const override { return TYPE; }


    static const Core::Type TYPE;
    static const Core::TClass<LockEvent> CLASS;
};
