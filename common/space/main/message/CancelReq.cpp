#include "common/space/main/message/CancelReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type CancelReq::TYPE("CancelReq");
const Core::TClass<CancelReq> CancelReq::CLASS(CancelReq::TYPE);

using namespace MessageItems;

const MessageItem<CancelReq> CancelReq::ITEMS[] = {
    object<&CancelReq::m_cancelledRequestId, REQUIRED>(),
};

CancelReq::CancelReq() : m_isAcknowledged(false) {}

CancelReq::CancelReq(Core::ResourceId* requestId, Core::ResourceId* cancelledRequestId)
    : SpaceReq(requestId, nullptr, 0),
      m_cancelledRequestId(Core::Ref<Core::ResourceId>::share(cancelledRequestId)),
      m_isAcknowledged(false) {}

CancelReq::~CancelReq() = default;

void CancelReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t CancelReq::deserialize(Core::Decoder& decoder) { return readNested<SpaceReq>(decoder, *this, ITEMS); }

Core::Ref<Core::Exception> CancelReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
