#pragma once

#include <iosfwd>

#include "common/space/main/message/SpaceEvent.h"

// An entry was evicted to keep the space within its capacity. Its block is the "SpaceEvent" block: its
// own members do not travel and come back at their defaults.
class EvictEvent : public SpaceEvent {
public:
    EvictEvent();
    EvictEvent(Space* space, Entry* entry, bool isSeeded);
    ~EvictEvent() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    bool isSeeded() const { return m_isSeeded; }

    static const Core::Type TYPE;
    static const Core::TClass<EvictEvent> CLASS;

private:
    bool m_isSeeded;  // never sent
};
