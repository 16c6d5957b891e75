#pragma once

#include "common/space/main/message/SpaceReq.h"

// Cancels, at the owner of a key, a request whose wait for a lock timed out
// on the requesting member. It travels the timed-out request's route.
class CancelReq : public SpaceReq {
public:
    CancelReq();
    CancelReq(Core::ResourceId* requestId, Core::ResourceId* cancelledRequestId);
    ~CancelReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    Core::ResourceId* getCancelledRequestId() const { return m_cancelledRequestId.get(); }
    bool isAcknowledged() const { return m_isAcknowledged; }
    void setAcknowledged(bool v) { m_isAcknowledged = v; }

    static const Core::Type TYPE;
    static const Core::TClass<CancelReq> CLASS;

private:
    Core::Ref<Core::ResourceId> m_cancelledRequestId;
    bool m_isAcknowledged;  // local to the member that acknowledged it; never sent

    static const MessageItem<CancelReq> ITEMS[];
};
