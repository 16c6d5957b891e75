#include "common/space/main/message/QueryAllReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type QueryAllReq::TYPE("QueryAllReq");
const Core::TClass<QueryAllReq> QueryAllReq::CLASS(QueryAllReq::TYPE);

using namespace MessageItems;

const MessageItem<QueryAllReq> QueryAllReq::ITEMS[] = {
    scalar<&QueryAllReq::m_filter>(),
    scalar<&QueryAllReq::m_entryInstanceNum>(),
    scalar<&QueryAllReq::m_prefetch>(),
    object<&QueryAllReq::m_transactionId, CONDITION>(),
    scalar<&QueryAllReq::m_limit>(),
    scalar<&QueryAllReq::m_streamAcks>(),
    reserved<QueryAllReq>(),
    object<&QueryAllReq::m_spaceFilter, VALUE_LAST>(),
};

QueryAllReq::QueryAllReq() : m_prefetch(0), m_entryInstanceNum(0), m_limit(-1), m_streamAcks(false) {}

QueryAllReq::QueryAllReq(Core::ResourceId* requestId, SpaceFilter* filter, int64_t prefetch, int64_t limit,
                         int32_t entryInstanceNum, Core::ResourceId* transactionId)
    : SpaceReq(requestId, nullptr, 0),
      m_prefetch(prefetch),
      m_spaceFilter(Core::Ref<SpaceFilter>::share(filter)),
      m_filter(filter ? filter->getFilter() : Core::StringValue()),
      m_entryInstanceNum(entryInstanceNum),
      m_transactionId(Core::Ref<Core::ResourceId>::share(transactionId)),
      m_limit(limit),
      m_streamAcks(true) {}

QueryAllReq::~QueryAllReq() = default;

void QueryAllReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t QueryAllReq::deserialize(Core::Decoder& decoder) {
    if (readNested<SpaceReq>(decoder, *this, ITEMS) != 0) return -1;
    if (m_spaceFilter) m_spaceFilter->setFilter(m_filter);
    return 0;
}

Core::Ref<Core::Exception> QueryAllReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
