#pragma once

#include "common/space/main/message/SpaceAck.h"

// The owner's answer to a cancellation: whether it removed a pended request
// with the cancelled id.
class CancelAck : public SpaceAck {
public:
    CancelAck();
    CancelAck(Core::ResourceId* requestId, uint64_t digest, uint32_t instanceNum, uint32_t viewNum,
              Core::ResourceId* cancelledRequestId, bool isCancelled);
    ~CancelAck() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceRspVisitor* visitor) override;

    Core::ResourceId* getCancelledRequestId() const { return m_cancelledRequestId.get(); }
    bool isCancelled() const { return m_isCancelled; }

    static const Core::Type TYPE;
    static const Core::TClass<CancelAck> CLASS;

private:
    Core::Ref<Core::ResourceId> m_cancelledRequestId;
    bool m_isCancelled;

    static const MessageItem<CancelAck> ITEMS[];
};
