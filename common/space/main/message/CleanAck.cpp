#include "common/space/main/message/CleanAck.h"

#include "common/space/main/message/SpaceRspVisitor.h"

const Core::Type CleanAck::TYPE("CleanAck");
const Core::TClass<CleanAck> CleanAck::CLASS(CleanAck::TYPE);

CleanAck::CleanAck() = default;

CleanAck::CleanAck(const SpaceReq* request) : SpaceAck(request) {}

CleanAck::~CleanAck() = default;

void CleanAck::serialize(Core::Encoder& encoder) const { MessageItems::writeNested<SpaceAck>(encoder, *this); }

int32_t CleanAck::deserialize(Core::Decoder& decoder) { return MessageItems::readNested<SpaceAck>(decoder, *this); }

Core::Ref<Core::Exception> CleanAck::accept(SpaceRspVisitor* visitor) { XQ_ACCEPT(visitor, this); }
