#include "common/space/main/message/GetSpaceStateReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type GetSpaceStateReq::TYPE("GetSpaceStateReq");
const Core::TClass<GetSpaceStateReq> GetSpaceStateReq::CLASS(GetSpaceStateReq::TYPE);

GetSpaceStateReq::GetSpaceStateReq() = default;

GetSpaceStateReq::GetSpaceStateReq(Core::ResourceId* requestId) : SpaceReq(requestId, nullptr, 0) {}

GetSpaceStateReq::~GetSpaceStateReq() = default;

void GetSpaceStateReq::serialize(Core::Encoder& encoder) const {
    MessageItems::writeNested<SpaceReq>(encoder, *this);
}

int32_t GetSpaceStateReq::deserialize(Core::Decoder& decoder) {
    return MessageItems::readNested<SpaceReq>(decoder, *this);
}

Core::Ref<Core::Exception> GetSpaceStateReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
