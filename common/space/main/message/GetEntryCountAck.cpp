#include "common/space/main/message/GetEntryCountAck.h"

#include "common/space/main/message/SpaceRspVisitor.h"

const Core::Type GetEntryCountAck::TYPE("GetEntryCountAck");
const Core::TClass<GetEntryCountAck> GetEntryCountAck::CLASS(GetEntryCountAck::TYPE);

using namespace MessageItems;

const MessageItem<GetEntryCountAck> GetEntryCountAck::ITEMS[] = {
    memberId<&GetEntryCountAck::m_memberId>(),
    scalar<&GetEntryCountAck::m_entryHandleCount>(),
};

GetEntryCountAck::GetEntryCountAck() : m_entryHandleCount(0) {}

GetEntryCountAck::GetEntryCountAck(const SpaceReq* request, const Core::MemberId& memberId, uint64_t count)
    : SpaceAck(request), m_memberId(memberId), m_entryHandleCount(count) {}

GetEntryCountAck::~GetEntryCountAck() = default;

void GetEntryCountAck::serialize(Core::Encoder& encoder) const { writeNested<SpaceAck>(encoder, *this, ITEMS); }

int32_t GetEntryCountAck::deserialize(Core::Decoder& decoder) {
    return readNested<SpaceAck>(decoder, *this, ITEMS);
}

Core::Ref<Core::Exception> GetEntryCountAck::accept(SpaceRspVisitor* visitor) { XQ_ACCEPT(visitor, this); }
