#include "common/space/main/message/GetEntryCountReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type GetEntryCountReq::TYPE("GetEntryCountReq");
const Core::TClass<GetEntryCountReq> GetEntryCountReq::CLASS(GetEntryCountReq::TYPE);

using namespace MessageItems;

const MessageItem<GetEntryCountReq> GetEntryCountReq::ITEMS[] = {
    scalar<&GetEntryCountReq::m_filter>(),
    scalar<&GetEntryCountReq::m_entryInstanceNum>(),
    reserved<GetEntryCountReq>(),
    object<&GetEntryCountReq::m_parentRequestId, VALUE_LAST>(),
};

GetEntryCountReq::GetEntryCountReq() : m_entryInstanceNum(0) {}

GetEntryCountReq::GetEntryCountReq(Core::ResourceId* requestId, const GetAllEntryCountReq* parent,
                                   uint32_t viewNum)
    : SpaceReq(requestId, nullptr, 0), m_entryInstanceNum(0) {
    if (parent) {
        m_filter = parent->getFilter();
        m_entryInstanceNum = static_cast<uint32_t>(parent->getEntryInstanceNum());
        // The parent's id, not this request's (see ClearReq).
        m_parentRequestId = Core::Ref<Core::ResourceId>::share(parent->getRequestId());
    }
    m_instanceNum = 0;
    m_viewNum = viewNum;
    m_isViewNumSet = true;
}

GetEntryCountReq::~GetEntryCountReq() = default;

void GetEntryCountReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t GetEntryCountReq::deserialize(Core::Decoder& decoder) {
    return readNested<SpaceReq>(decoder, *this, ITEMS);
}

Core::Ref<Core::Exception> GetEntryCountReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
