#include "common/space/main/message/CancelAck.h"

#include "common/space/main/message/SpaceRspVisitor.h"

const Core::Type CancelAck::TYPE("CancelAck");
const Core::TClass<CancelAck> CancelAck::CLASS(CancelAck::TYPE);

using namespace MessageItems;

const MessageItem<CancelAck> CancelAck::ITEMS[] = {
    object<&CancelAck::m_cancelledRequestId, REQUIRED>(),
    scalar<&CancelAck::m_isCancelled>(),
};

CancelAck::CancelAck() : m_isCancelled(false) {}

CancelAck::CancelAck(Core::ResourceId* requestId, uint64_t digest, uint32_t instanceNum,
                     uint32_t viewNum, Core::ResourceId* cancelledRequestId, bool isCancelled)
    : SpaceAck(requestId, digest, instanceNum, viewNum),
      m_cancelledRequestId(Core::Ref<Core::ResourceId>::share(cancelledRequestId)),
      m_isCancelled(isCancelled) {}

CancelAck::~CancelAck() = default;

void CancelAck::serialize(Core::Encoder& encoder) const { writeNested<SpaceAck>(encoder, *this, ITEMS); }

int32_t CancelAck::deserialize(Core::Decoder& decoder) { return readNested<SpaceAck>(decoder, *this, ITEMS); }

Core::Ref<Core::Exception> CancelAck::accept(SpaceRspVisitor* visitor) { XQ_ACCEPT(visitor, this); }
