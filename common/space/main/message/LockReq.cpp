#include "common/space/main/message/LockReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type LockReq::TYPE("LockReq");
const Core::TClass<LockReq> LockReq::CLASS(LockReq::TYPE);

using namespace MessageItems;

// The transaction and the filter are conditions of the lock (see PutReq).
const MessageItem<LockReq> LockReq::ITEMS[] = {
    object<&LockReq::m_transactionId, CONDITION>(),
    object<&LockReq::m_lockId, REQUIRED>(),
    scalar<&LockReq::m_lockTtl>(),
    scalar<&LockReq::m_doForget>(),
    scalar<&LockReq::m_debugInfo>(),
    scalar<&LockReq::m_filter>(),
    object<&LockReq::m_filterNode, CONDITION_LAST>(),
};

LockReq::LockReq() : m_lockTtl(-1), m_doForget(false) {}

LockReq::LockReq(Core::ResourceId* requestId, Core::Tuple* tuple, Core::ResourceId* transactionId,
                 Core::ResourceId* lockId, int64_t lockTtl, const Core::StringValue& filter,
                 QueryNode* filterNode)
    : SpaceReq(requestId, tuple, tuple ? tuple->getDigest() : 0),
      m_lockTtl(lockTtl),
      m_transactionId(Core::Ref<Core::ResourceId>::share(transactionId)),
      m_lockId(Core::Ref<Core::ResourceId>::share(lockId)),
      m_filter(filter),
      m_filterNode(Core::Ref<QueryNode>::share(filterNode)),
      m_doForget(false) {}

LockReq::~LockReq() = default;

void LockReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t LockReq::deserialize(Core::Decoder& decoder) { return readNested<SpaceReq>(decoder, *this, ITEMS); }

Core::Ref<Core::Exception> LockReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
