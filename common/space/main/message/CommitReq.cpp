#include "common/space/main/message/CommitReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type CommitReq::TYPE("CommitReq");
const Core::TClass<CommitReq> CommitReq::CLASS(CommitReq::TYPE);

using namespace MessageItems;

const MessageItem<CommitReq> CommitReq::ITEMS[] = {
    object<&CommitReq::m_transactionId, REQUIRED>(),
};

CommitReq::CommitReq() = default;

CommitReq::CommitReq(Core::ResourceId* requestId, Core::Tuple* keyTuple, uint64_t digest,
       Core::ResourceId* transactionId)
    : SpaceReq(requestId, keyTuple, digest),
      m_transactionId(Core::Ref<Core::ResourceId>::share(transactionId)) {}

CommitReq::~CommitReq() = default;

void CommitReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t CommitReq::deserialize(Core::Decoder& decoder) { return readNested<SpaceReq>(decoder, *this, ITEMS); }

Core::Ref<Core::Exception> CommitReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
