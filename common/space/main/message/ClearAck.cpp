#include "common/space/main/message/ClearAck.h"

#include "common/space/main/message/SpaceRspVisitor.h"

const Core::Type ClearAck::TYPE("ClearAck");
const Core::TClass<ClearAck> ClearAck::CLASS(ClearAck::TYPE);

using namespace MessageItems;

const MessageItem<ClearAck> ClearAck::ITEMS[] = {
    memberId<&ClearAck::m_memberId>(),
    scalar<&ClearAck::m_clearCount>(),
    scalar<&ClearAck::m_isLast>(),
};

ClearAck::ClearAck() : m_clearCount(0), m_isLast(false) {}

ClearAck::ClearAck(const SpaceReq* request, const Core::MemberId& memberId, uint64_t clearCount, bool isLast)
    : SpaceAck(request), m_memberId(memberId), m_clearCount(clearCount), m_isLast(isLast) {}

ClearAck::~ClearAck() = default;

void ClearAck::serialize(Core::Encoder& encoder) const { writeNested<SpaceAck>(encoder, *this, ITEMS); }

int32_t ClearAck::deserialize(Core::Decoder& decoder) { return readNested<SpaceAck>(decoder, *this, ITEMS); }

Core::Ref<Core::Exception> ClearAck::accept(SpaceRspVisitor* visitor) { XQ_ACCEPT(visitor, this); }
