#pragma once

#include <iosfwd>

#include "common/space/main/Entry.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/message/TriggerSyncReq.h"

// The answer to a trigger: a seeder's copy of the entry (none when no seeder
// on the route held it) and the waiting request, to run again once synced.
class TriggerSyncAck : public SpaceAck {
public:
    TriggerSyncAck();
    TriggerSyncAck(const TriggerSyncReq* request, Entry* entry);
    ~TriggerSyncAck() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    // "<TriggerSyncAck>" and "</TriggerSyncAck>"; no field is shown.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    void setTupleDef(Core::TupleDef* def) override;
    Core::Ref<Core::Exception> accept(SpaceRspVisitor* visitor) override;

    Entry* getEntry() const { return m_entry.get(); }
    SpaceReq* getPendingReq() const { return m_pendingReq.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<TriggerSyncAck> CLASS;

private:
    Core::Ref<Entry> m_entry;
    Core::Ref<SpaceReq> m_pendingReq;

    static const MessageItem<TriggerSyncAck> ITEMS[];
};
