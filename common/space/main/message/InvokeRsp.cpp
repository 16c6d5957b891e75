#include "common/space/main/message/InvokeRsp.h"

#include "common/space/main/message/SpaceRspVisitor.h"

const Core::Type InvokeRsp::TYPE("InvokeRsp");
const Core::TClass<InvokeRsp> InvokeRsp::CLASS(InvokeRsp::TYPE);

using namespace MessageItems;

const MessageItem<InvokeRsp> InvokeRsp::ITEMS[] = {
    object<&InvokeRsp::m_result, REQUIRED>(),
    scalar<&InvokeRsp::m_fromRemoteClient>(),
};

InvokeRsp::InvokeRsp() : m_fromRemoteClient(false) {}

InvokeRsp::InvokeRsp(InvokeReq* request, InvocationResult* result, bool fromRemoteClient)
    : SpaceAck(request),
      m_request(Core::Ref<InvokeReq>::share(request)),
      m_result(Core::Ref<InvocationResult>::share(result)),
      m_fromRemoteClient(fromRemoteClient) {}

InvokeRsp::~InvokeRsp() = default;

void InvokeRsp::serialize(Core::Encoder& encoder) const { writeNested<SpaceAck>(encoder, *this, ITEMS); }

int32_t InvokeRsp::deserialize(Core::Decoder& decoder) { return readNested<SpaceAck>(decoder, *this, ITEMS); }

Core::Ref<Core::Exception> InvokeRsp::accept(SpaceRspVisitor* visitor) { XQ_ACCEPT(visitor, this); }
