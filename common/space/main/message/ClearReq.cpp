#include "common/space/main/message/ClearReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type ClearReq::TYPE("ClearReq");
const Core::TClass<ClearReq> ClearReq::CLASS(ClearReq::TYPE);

using namespace MessageItems;

const MessageItem<ClearReq> ClearReq::ITEMS[] = {
    scalar<&ClearReq::m_filter>(),
    reserved<ClearReq>(),
    object<&ClearReq::m_spaceFilter, VALUE>(),
    object<&ClearReq::m_parentRequestId, VALUE_LAST>(),
};

ClearReq::ClearReq() = default;

ClearReq::ClearReq(Core::ResourceId* requestId, const ClearAllReq* parent, uint32_t viewNum)
    : SpaceReq(requestId, nullptr, 0) {
    if (parent) {
        m_filter = parent->getFilter();
        m_spaceFilter = Core::Ref<SpaceFilter>::share(parent->getSpaceFilter());
        // The parent's id, not this request's: the scans of every seeder
        // then name the one clear they belong to.
        m_parentRequestId = Core::Ref<Core::ResourceId>::share(parent->getRequestId());
    }
    m_instanceNum = 0;
    m_viewNum = viewNum;
    m_isViewNumSet = true;
}

ClearReq::~ClearReq() = default;

void ClearReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t ClearReq::deserialize(Core::Decoder& decoder) {
    if (readNested<SpaceReq>(decoder, *this, ITEMS) != 0) return -1;
    if (m_spaceFilter) m_spaceFilter->setFilter(m_filter);
    return 0;
}

Core::Ref<Core::Exception> ClearReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
