#include "common/space/main/message/GetReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type GetReq::TYPE("GetReq");
const Core::TClass<GetReq> GetReq::CLASS(GetReq::TYPE);

using namespace MessageItems;

// The filter is a condition of the read (see PutReq); damaged field names
// only widen the answer to the whole tuple.
const MessageItem<GetReq> GetReq::ITEMS[] = {
    object<&GetReq::m_transactionId, OPTIONAL>(),
    scalar<&GetReq::m_isAnswered>(),
    scalar<&GetReq::m_putOnMiss>(),
    scalar<&GetReq::m_includeNull>(),
    scalar<&GetReq::m_filter>(),
    object<&GetReq::m_filterNode, CONDITION_LAST>(),
    object<&GetReq::m_fieldNames, VALUE_LAST>(),
};

GetReq::GetReq() : m_isAnswered(false), m_putOnMiss(true), m_includeNull(false) {}

GetReq::GetReq(Core::ResourceId* requestId, Core::Tuple* keyTuple, Core::ResourceId* transactionId,
               const Core::StringValue& filter, QueryNode* filterNode, Core::StringList* fieldNames)
    : SpaceReq(requestId, keyTuple, keyTuple ? keyTuple->getDigest() : 0),
      m_transactionId(Core::Ref<Core::ResourceId>::share(transactionId)),
      m_filter(filter.isEmpty() ? Core::StringValue::getEmptyString() : filter),
      m_filterNode(Core::Ref<QueryNode>::share(filterNode)),
      m_fieldNames(Core::Ref<Core::StringList>::share(fieldNames)),
      m_isAnswered(false),
      m_putOnMiss(true),
      m_includeNull(false) {}

GetReq::~GetReq() = default;

void GetReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t GetReq::deserialize(Core::Decoder& decoder) { return readNested<SpaceReq>(decoder, *this, ITEMS); }

Core::Ref<Core::Exception> GetReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
