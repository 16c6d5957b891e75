#include "common/space/main/message/RollbackReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type RollbackReq::TYPE("RollbackReq");
const Core::TClass<RollbackReq> RollbackReq::CLASS(RollbackReq::TYPE);

using namespace MessageItems;

const MessageItem<RollbackReq> RollbackReq::ITEMS[] = {
    object<&RollbackReq::m_transactionId, REQUIRED>(),
};

RollbackReq::RollbackReq() = default;

RollbackReq::RollbackReq(Core::ResourceId* requestId, Core::Tuple* keyTuple, uint64_t digest,
       Core::ResourceId* transactionId)
    : SpaceReq(requestId, keyTuple, digest),
      m_transactionId(Core::Ref<Core::ResourceId>::share(transactionId)) {}

RollbackReq::~RollbackReq() = default;

void RollbackReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t RollbackReq::deserialize(Core::Decoder& decoder) { return readNested<SpaceReq>(decoder, *this, ITEMS); }

Core::Ref<Core::Exception> RollbackReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
