#include "common/space/main/message/UpdateReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type UpdateReq::TYPE("UpdateReq");
const Core::TClass<UpdateReq> UpdateReq::CLASS(UpdateReq::TYPE);

using namespace MessageItems;

const MessageItem<UpdateReq> UpdateReq::ITEMS[] = {
    anyOf<&UpdateReq::m_operation, true>(),
    object<&UpdateReq::m_transactionId, OPTIONAL>(),
    object<&UpdateReq::m_lockId, OPTIONAL>(),
    scalar<&UpdateReq::m_ttl>(),
    scalar<&UpdateReq::m_lockTtl>(),
    scalar<&UpdateReq::m_lockScope>(),
    scalar<&UpdateReq::m_doLock>(),
    scalar<&UpdateReq::m_doUnlock>(),
    scalar<&UpdateReq::m_doForget>(),
    scalar<&UpdateReq::m_inPlace>(),
};

UpdateReq::UpdateReq()
    : m_ttl(-1),
      m_lockTtl(-1),
      m_lockScope(false),
      m_doLock(false),
      m_doUnlock(false),
      m_doForget(false),
      m_inPlace(false) {}

UpdateReq::UpdateReq(Core::ResourceId* requestId, Core::Tuple* keyTuple, Operation* operation,
                     Core::ResourceId* transactionId, Core::ResourceId* lockId, int64_t ttl, int64_t lockTtl)
    : SpaceReq(requestId, keyTuple, keyTuple ? keyTuple->getDigest() : 0),
      m_ttl(ttl),
      m_lockTtl(lockTtl),
      m_operation(Core::Ref<Operation>::share(operation)),
      m_transactionId(Core::Ref<Core::ResourceId>::share(transactionId)),
      m_lockId(Core::Ref<Core::ResourceId>::share(lockId)),
      m_lockScope(false),
      m_doLock(false),
      m_doUnlock(false),
      m_doForget(false),
      m_inPlace(false) {}

UpdateReq::~UpdateReq() = default;

void UpdateReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t UpdateReq::deserialize(Core::Decoder& decoder) { return readNested<SpaceReq>(decoder, *this, ITEMS); }

Core::Ref<Core::Exception> UpdateReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
