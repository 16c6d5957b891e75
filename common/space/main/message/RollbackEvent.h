#pragma once

#include <iosfwd>

#include "common/space/main/message/SpaceEvent.h"

// A rollback released an entry. Nothing builds one. Its block is the "SpaceEvent" block: its
// own members do not travel and come back at their defaults.
class RollbackEvent : public SpaceEvent {
public:
    RollbackEvent();
    RollbackEvent(Space* space, Core::ResourceId* entryId);
    ~RollbackEvent() override;

    const Core::Type& getCommonType() const override { return TYPE; }

    Core::ResourceId* getEntryId() const { return m_entryId.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<RollbackEvent> CLASS;

private:
    Core::Ref<Core::ResourceId> m_entryId;  // never sent
};
