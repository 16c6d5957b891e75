#include "common/space/main/message/ClearAllReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type ClearAllReq::TYPE("ClearAllReq");
const Core::TClass<ClearAllReq> ClearAllReq::CLASS(ClearAllReq::TYPE);

using namespace MessageItems;

const MessageItem<ClearAllReq> ClearAllReq::ITEMS[] = {
    scalar<&ClearAllReq::m_filter>(),
    reserved<ClearAllReq>(),
    object<&ClearAllReq::m_spaceFilter, VALUE_LAST>(),
};

ClearAllReq::ClearAllReq() = default;

ClearAllReq::ClearAllReq(Core::ResourceId* requestId, SpaceFilter* filter)
    : SpaceReq(requestId, nullptr, 0),
      m_filter(filter ? filter->getFilter() : Core::StringValue()),
      m_spaceFilter(Core::Ref<SpaceFilter>::share(filter)) {}

ClearAllReq::~ClearAllReq() = default;

void ClearAllReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t ClearAllReq::deserialize(Core::Decoder& decoder) {
    if (readNested<SpaceReq>(decoder, *this, ITEMS) != 0) return -1;
    if (m_spaceFilter) m_spaceFilter->setFilter(m_filter);
    return 0;
}

Core::Ref<Core::Exception> ClearAllReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
