#pragma once

#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/SpaceReq.h"
#include "common/space/main/message/SpaceRsp.h"

// Tells the copies of a written entry that the write completed, or, with the
// undo flag, that it failed and must be undone. It travels the write's route
// backwards, so its first member is the last member of the write.
class CompleteReq : public SpaceReq {
public:
    CompleteReq();
    // At the member that acknowledges a write: the write's identity, entry
    // request id and reversed route.
    explicit CompleteReq(const SpaceReq* request);
    // At the requester, from the write's acknowledgement: its identity and
    // reversed route, no entry request id.
    explicit CompleteReq(const SpaceRsp* ack);
    // At the requester, from a failure: its identity, entry request id and
    // reversed route, undoing when undo is set.
    CompleteReq(const SpaceNack* failure, bool undo);
    ~CompleteReq() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    Core::Ref<Core::Exception> accept(SpaceReqVisitor* visitor) override;
    bool isWriteReq() const override { return true; }

    bool isFromRemoteClient() const { return m_fromRemoteClient; }
    void setFromRemoteClient(bool v) { m_fromRemoteClient = v; }

    static const Core::Type TYPE;
    static const Core::TClass<CompleteReq> CLASS;

private:
    bool m_fromRemoteClient;

    static const MessageItem<CompleteReq> ITEMS[];
};
