#pragma once

#include <iosfwd>

#include "common/space/main/message/SpaceEvent.h"

// A commit released an entry. Nothing builds one. Its block is the "SpaceEvent" block: its
// own members do not travel and come back at their defaults.
class CommitEvent : public SpaceEvent {
public:
    CommitEvent();
    CommitEvent(Space* space, Core::ResourceId* entryId);
    ~CommitEvent() override;

    const Core::Type& getCommonType() const override { return TYPE; }

    Core::ResourceId* getEntryId() const { return m_entryId.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<CommitEvent> CLASS;

private:
    Core::Ref<Core::ResourceId> m_entryId;  // never sent
};
