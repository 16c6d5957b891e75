#include "common/space/main/message/InvokeKeyReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type InvokeKeyReq::TYPE("InvokeKeyReq");
const Core::TClass<InvokeKeyReq> InvokeKeyReq::CLASS(InvokeKeyReq::TYPE);

InvokeKeyReq::InvokeKeyReq() = default;

InvokeKeyReq::InvokeKeyReq(Core::ResourceId* requestId, Core::Tuple* keyTuple, Core::Map* context,
                           const Core::StringValue& invocable, const Core::StringValue& spaceName)
    : InvokeReq(requestId, keyTuple, keyTuple ? keyTuple->getDigest() : 0, context, invocable, spaceName) {
    m_forReady = true;
}

InvokeKeyReq::~InvokeKeyReq() = default;

void InvokeKeyReq::serialize(Core::Encoder& encoder) const { MessageItems::writeNested<InvokeReq>(encoder, *this); }

int32_t InvokeKeyReq::deserialize(Core::Decoder& decoder) {
    return MessageItems::readNested<InvokeReq>(decoder, *this);
}

Core::Ref<Core::Exception> InvokeKeyReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
