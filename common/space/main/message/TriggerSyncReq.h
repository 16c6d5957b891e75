#pragma once

#include <iosfwd>

#include "common/space/main/message/SpaceReq.h"

// Asks the seeders of a key, in route order, for their copy of an entry that
// is not yet synchronised, carrying the request that waits for it.
class TriggerSyncReq : public SpaceReq {
public:
    TriggerSyncReq();
    // The key tuple must have its definition: it gives the digest.
    TriggerSyncReq(Core::ResourceId* requestId, Core::Tuple* keyTuple);
    ~TriggerSyncReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    // The waiting request's class comes from its block's name and must be a
    // request.
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    void setTupleDef(Core::TupleDef* def) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;

    SpaceReq* getPendingReq() const { return m_pendingReq.get(); }
    void setPendingReq(SpaceReq* request) { m_pendingReq = Core::Ref<SpaceReq>::share(request); }

    static const Core::Type TYPE;
    static const Core::TClass<TriggerSyncReq> CLASS;

private:
    Core::Ref<SpaceReq> m_pendingReq;

    static const MessageItem<TriggerSyncReq> ITEMS[];
};
