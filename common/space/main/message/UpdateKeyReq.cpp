#include "common/space/main/message/UpdateKeyReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type UpdateKeyReq::TYPE("UpdateKeyReq");
const Core::TClass<UpdateKeyReq> UpdateKeyReq::CLASS(UpdateKeyReq::TYPE);

using namespace MessageItems;

// The transaction and the filter are conditions of the update (see PutReq).
const MessageItem<UpdateKeyReq> UpdateKeyReq::ITEMS[] = {
    object<&UpdateKeyReq::m_updateList, REQUIRED>(),
    object<&UpdateKeyReq::m_transactionId, CONDITION>(),
    object<&UpdateKeyReq::m_lockId, VALUE>(),
    scalar<&UpdateKeyReq::m_filter>(),
    object<&UpdateKeyReq::m_filterNode, CONDITION>(),
    scalar<&UpdateKeyReq::m_ttl>(),
    scalar<&UpdateKeyReq::m_lockTtl>(),
    scalar<&UpdateKeyReq::m_lockScope>(),
    scalar<&UpdateKeyReq::m_doLock>(),
    scalar<&UpdateKeyReq::m_doUnlock>(),
    scalar<&UpdateKeyReq::m_doForget>(),
    scalar<&UpdateKeyReq::m_inPlace>(),
};

UpdateKeyReq::UpdateKeyReq()
    : m_ttl(-1),
      m_lockTtl(-1),
      m_lockScope(false),
      m_doLock(false),
      m_doUnlock(false),
      m_doForget(false),
      m_inPlace(false) {}

UpdateKeyReq::UpdateKeyReq(Core::ResourceId* requestId, Core::Tuple* keyTuple, FieldValueNodeList* updateList,
                           Core::ResourceId* transactionId, Core::ResourceId* lockId, bool inPlace,
                           int64_t ttl, int64_t lockTtl, const Core::StringValue& filter,
                           QueryNode* filterNode)
    : SpaceReq(requestId, keyTuple, keyTuple ? keyTuple->getDigest() : 0),
      m_ttl(ttl),
      m_lockTtl(lockTtl),
      m_updateList(Core::Ref<FieldValueNodeList>::share(updateList)),
      m_transactionId(Core::Ref<Core::ResourceId>::share(transactionId)),
      m_lockId(Core::Ref<Core::ResourceId>::share(lockId)),
      m_filter(filter.isEmpty() ? Core::StringValue::getEmptyString() : filter),
      m_filterNode(Core::Ref<QueryNode>::share(filterNode)),
      m_lockScope(false),
      m_doLock(false),
      m_doUnlock(false),
      m_doForget(false),
      m_inPlace(inPlace) {}

UpdateKeyReq::~UpdateKeyReq() = default;

void UpdateKeyReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t UpdateKeyReq::deserialize(Core::Decoder& decoder) {
    return readNested<SpaceReq>(decoder, *this, ITEMS);
}

Core::Ref<Core::Exception> UpdateKeyReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
