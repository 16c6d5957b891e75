#pragma once

#include <iosfwd>

#include "common/space/main/message/SpaceEvent.h"

// This member now seeds the entry. Its block is the "SpaceEvent" block: its
// own members do not travel and come back at their defaults.
class SeedEvent : public SpaceEvent {
public:
    SeedEvent();
    SeedEvent(Space* space, Entry* entry);
    ~SeedEvent() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;


    static const Core::Type TYPE;
    static const Core::TClass<SeedEvent> CLASS;
};
