#include "common/space/main/message/SpaceAck.h"

#include "common/space/main/message/SpaceRspVisitor.h"

const Core::Type SpaceAck::TYPE("SpaceAck");
const Core::TClass<SpaceAck> SpaceAck::CLASS(SpaceAck::TYPE);

SpaceAck::SpaceAck() = default;

SpaceAck::SpaceAck(const SpaceReq* request) : SpaceRsp(request) {}

SpaceAck::SpaceAck(Core::ResourceId* requestId, uint64_t digest, uint32_t instanceNum, uint32_t viewNum)
    : SpaceRsp(requestId, digest, instanceNum, viewNum) {}

SpaceAck::~SpaceAck() = default;

void SpaceAck::serialize(Core::Encoder& encoder) const {
    if (!isWritable(encoder)) return;
    encoder.writeObjectHeader(TYPE.getName());
    SpaceRsp::serialize(encoder);
    encoder.writeEnd();
}

int32_t SpaceAck::deserialize(Core::Decoder& decoder) {
    if (MessageItems::readHeader(decoder, TYPE) != 0) return -1;
    if (SpaceRsp::deserialize(decoder) != 0) return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void SpaceAck::setTupleDef(Core::TupleDef* def) { SpaceRsp::setTupleDef(def); }

Core::Ref<Core::Exception> SpaceAck::accept(SpaceRspVisitor* visitor) { XQ_ACCEPT(visitor, this); }
