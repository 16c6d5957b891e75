#pragma once

#include <iosfwd>

#include "common/space/main/Entry.h"
#include "common/space/main/message/SpaceReq.h"

// Carries one entry along the seeders of its key so that each applies that
// copy: after a change of seeders, or on demand after a trigger brought the
// entry back.
class SyncReq : public SpaceReq {
public:
    SyncReq();
    // For entry: its digest and key tuple, a route to fill in by the sender.
    SyncReq(Core::ResourceId* requestId, Entry* entry, bool isOnDemand);
    ~SyncReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    // The request's own lines around the base's dump; the entry is not shown.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    void setTupleDef(Core::TupleDef* def) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    Entry* getEntry() const { return m_entry.get(); }
    bool isOnDemand() const { return m_isOnDemand; }

    static const Core::Type TYPE;
    static const Core::TClass<SyncReq> CLASS;

private:
    Core::Ref<Entry> m_entry;
    bool m_isOnDemand;

    static const MessageItem<SyncReq> ITEMS[];
};
