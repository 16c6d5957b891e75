#include "common/space/main/message/QueryReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type QueryReq::TYPE("QueryReq");
const Core::TClass<QueryReq> QueryReq::CLASS(QueryReq::TYPE);

using namespace MessageItems;

// The transaction decides which writes the query sees: a damaged one
// refuses the query (see PutReq).
const MessageItem<QueryReq> QueryReq::ITEMS[] = {
    scalar<&QueryReq::m_filter>(),
    scalar<&QueryReq::m_entryInstanceNum>(),
    scalar<&QueryReq::m_prefetch>(),
    object<&QueryReq::m_transactionId, CONDITION>(),
    scalar<&QueryReq::m_limit>(),
    reserved<QueryReq>(),
    object<&QueryReq::m_spaceFilter, VALUE_LAST>(),
    object<&QueryReq::m_parentRequestId, VALUE_LAST>(),
};

QueryReq::QueryReq() : m_prefetch(0), m_limit(-1), m_entryInstanceNum(0) {}

QueryReq::QueryReq(Core::ResourceId* requestId, SpaceFilter* filter, int64_t prefetch, int64_t limit,
                   int32_t entryInstanceNum, Core::ResourceId* transactionId, Core::ResourceId* parentRequestId)
    : SpaceReq(requestId, nullptr, 0),
      m_prefetch(prefetch),
      m_filter(filter ? filter->getFilter() : Core::StringValue()),
      m_spaceFilter(Core::Ref<SpaceFilter>::share(filter)),
      m_parentRequestId(Core::Ref<Core::ResourceId>::share(parentRequestId)),
      m_transactionId(Core::Ref<Core::ResourceId>::share(transactionId)),
      m_limit(limit),
      m_entryInstanceNum(entryInstanceNum) {}

QueryReq::~QueryReq() = default;

void QueryReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t QueryReq::deserialize(Core::Decoder& decoder) {
    if (readNested<SpaceReq>(decoder, *this, ITEMS) != 0) return -1;
    if (m_spaceFilter) m_spaceFilter->setFilter(m_filter);
    return 0;
}

Core::Ref<Core::Exception> QueryReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
