#pragma once

#include "common/space/main/message/SpaceReq.h"

// Ends a transaction on the copies of one key: its changes are undone.
// The entry store makes one per key of the transaction, with a request id of
// its own.
class RollbackReq : public SpaceReq {
public:
    RollbackReq();
    RollbackReq(Core::ResourceId* requestId, Core::Tuple* keyTuple, uint64_t digest,
       Core::ResourceId* transactionId);
    ~RollbackReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    Core::ResourceId* getTransactionId() const { return m_transactionId.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<RollbackReq> CLASS;

private:
    Core::Ref<Core::ResourceId> m_transactionId;

    static const MessageItem<RollbackReq> ITEMS[];
};
