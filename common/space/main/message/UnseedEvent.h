#pragma once

#include <iosfwd>

#include "common/space/main/message/SpaceEvent.h"

// This member no longer seeds the entry. Its block is the "SpaceEvent" block: its
// own members do not travel and come back at their defaults.
class UnseedEvent : public SpaceEvent {
public:
    UnseedEvent();
    UnseedEvent(Space* space, Entry* entry);
    ~UnseedEvent() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;


    static const Core::Type TYPE;
    static const Core::TClass<UnseedEvent> CLASS;
};
