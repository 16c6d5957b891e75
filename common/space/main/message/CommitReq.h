#pragma once

#include "common/space/main/message/SpaceReq.h"

// Ends a transaction on the copies of one key: its changes stay.
// The entry store makes one per key of the transaction, with a request id of
// its own.
class CommitReq : public SpaceReq {
public:
    CommitReq();
    CommitReq(Core::ResourceId* requestId, Core::Tuple* keyTuple, uint64_t digest,
       Core::ResourceId* transactionId);
    ~CommitReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    Core::ResourceId* getTransactionId() const { return m_transactionId.get(); }

    static const Core::Type TYPE;
    static const Core::TClass<CommitReq> CLASS;

private:
    Core::Ref<Core::ResourceId> m_transactionId;

    static const MessageItem<CommitReq> ITEMS[];
};
