#include "common/space/main/message/PutReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type PutReq::TYPE("PutReq");
const Core::TClass<PutReq> PutReq::CLASS(PutReq::TYPE);

using namespace MessageItems;

// The compare tuple, the transaction and the filter are conditions of the
// write: one that arrives damaged refuses the put rather than letting it run
// without the condition.
const MessageItem<PutReq> PutReq::ITEMS[] = {
    object<&PutReq::m_tuple, REQUIRED>(),
    object<&PutReq::m_compareTuple, CONDITION>(),
    object<&PutReq::m_transactionId, CONDITION>(),
    object<&PutReq::m_lockId, VALUE>(),
    scalar<&PutReq::m_ttl>(),
    scalar<&PutReq::m_lockTtl>(),
    scalar<&PutReq::m_logNum>(),
    scalar<&PutReq::m_lockScope>(),
    scalar<&PutReq::m_doReload>(),
    scalar<&PutReq::m_isLoad>(),
    scalar<&PutReq::m_checkMiss>(),
    scalar<&PutReq::m_doCompare>(),
    scalar<&PutReq::m_doLock>(),
    scalar<&PutReq::m_doUnlock>(),
    scalar<&PutReq::m_doForget>(),
    scalar<&PutReq::m_doOverwrite>(),
    scalar<&PutReq::m_hasLogNum>(),
    scalar<&PutReq::m_filter>(),
    object<&PutReq::m_filterNode, CONDITION_LAST>(),
};

PutReq::PutReq()
    : m_ttl(-1),
      m_lockTtl(-1),
      m_logNum(0),
      m_lockScope(false),
      m_doReload(false),
      m_isLoad(false),
      m_checkMiss(true),
      m_doCompare(false),
      m_doLock(false),
      m_doUnlock(false),
      m_doForget(false),
      m_doOverwrite(true),
      m_hasLogNum(false) {}

PutReq::PutReq(Core::ResourceId* requestId, Core::Tuple* tuple, Core::ResourceId* transactionId,
               Core::ResourceId* lockId, int64_t ttl, int64_t lockTtl, const Core::StringValue& filter,
               QueryNode* filterNode)
    : PutReq() {
    m_requestId = Core::Ref<Core::ResourceId>::share(requestId);
    m_ttl = ttl;
    m_lockTtl = lockTtl;
    m_tuple = Core::Ref<Core::Tuple>::share(tuple);
    m_transactionId = Core::Ref<Core::ResourceId>::share(transactionId);
    m_lockId = Core::Ref<Core::ResourceId>::share(lockId);
    m_filter = filter.isEmpty() ? Core::StringValue::getEmptyString() : filter;
    m_filterNode = Core::Ref<QueryNode>::share(filterNode);
    if (tuple) {
        m_digest = tuple->getDigest();
        m_keyTuple = tuple->toKeyTuple();
    }
}

PutReq::PutReq(Core::ResourceId* requestId, Core::Tuple* tuple, Core::Tuple* compareTuple,
               Core::ResourceId* transactionId, Core::ResourceId* lockId, int64_t ttl, int64_t lockTtl,
               const Core::StringValue& filter, QueryNode* filterNode)
    : PutReq(requestId, tuple, transactionId, lockId, ttl, lockTtl, filter, filterNode) {
    m_compareTuple = Core::Ref<Core::Tuple>::share(compareTuple);
    m_doCompare = true;
}

PutReq::~PutReq() = default;

void PutReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t PutReq::deserialize(Core::Decoder& decoder) { return readNested<SpaceReq>(decoder, *this, ITEMS); }

void PutReq::setTupleDef(Core::TupleDef* def) {
    SpaceReq::setTupleDef(def);
    if (!def) return;
    if (m_tuple && !m_tuple->getTupleDef()) m_tuple->setTupleDef(def);
    if (m_compareTuple && !m_compareTuple->getTupleDef()) m_compareTuple->setTupleDef(def);
}

Core::Ref<Core::Exception> PutReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
