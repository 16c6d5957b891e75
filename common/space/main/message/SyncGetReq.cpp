#include "common/space/main/message/SyncGetReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type SyncGetReq::TYPE("SyncGetReq");
const Core::TClass<SyncGetReq> SyncGetReq::CLASS(SyncGetReq::TYPE);

SyncGetReq::SyncGetReq() = default;

SyncGetReq::~SyncGetReq() = default;

void SyncGetReq::serialize(Core::Encoder& encoder) const {
    MessageItems::writeNested<GetReq>(encoder, *this);
}

int32_t SyncGetReq::deserialize(Core::Decoder& decoder) {
    return MessageItems::readNested<GetReq>(decoder, *this);
}

Core::Ref<Core::Exception> SyncGetReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
