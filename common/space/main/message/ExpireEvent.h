#pragma once

#include <iosfwd>

#include "common/space/main/message/SpaceEvent.h"

// An entry's time-to-live ran out. Its block is the "SpaceEvent" block: its
// own members do not travel and come back at their defaults.
class ExpireEvent : public SpaceEvent {
public:
    ExpireEvent();
    ExpireEvent(Space* space, Entry* entry, bool isSeeded);
    ~ExpireEvent() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    bool isSeeded() const { return m_isSeeded; }

    static const Core::Type TYPE;
    static const Core::TClass<ExpireEvent> CLASS;

private:
    bool m_isSeeded;  // never sent
};
