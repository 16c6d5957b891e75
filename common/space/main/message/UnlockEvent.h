#pragma once

#include "common/space/main/message/SpaceEvent.h"
#include "core/services/basic/ResourceId.h"

// An entry was unlocked: its id (the event holds no entry).
class UnlockEvent : public SpaceEvent {
public:
    UnlockEvent();
    UnlockEvent(Space* space, Core::ResourceId* entryId);
    ~UnlockEvent() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, the "SpaceEvent" block, the entry id, end.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;

    Core::ResourceId* getEntryId() const { return m_entryId.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<UnlockEvent> CLASS;

private:
    Core::Ref<Core::ResourceId> m_entryId;

    static const MessageItem<UnlockEvent> ITEMS[];
};
