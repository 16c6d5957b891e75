#include "common/space/main/message/InvokeMemberReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"
#include "core/collection/HashMap.h"

const Core::Type InvokeMemberReq::TYPE("InvokeMemberReq");
const Core::TClass<InvokeMemberReq> InvokeMemberReq::CLASS(InvokeMemberReq::TYPE);

using namespace MessageItems;

const MessageItem<InvokeMemberReq> InvokeMemberReq::ITEMS[] = {
    memberId<&InvokeMemberReq::m_memberId, InvokeMemberReq>(),
    objectAs<&InvokeMemberReq::m_context, Core::HashMap, OPTIONAL, InvokeMemberReq>(),
    textIfPresent<&InvokeMemberReq::m_invocable, InvokeMemberReq>(),
    scalar<&InvokeMemberReq::m_doRelay>(),
};

InvokeMemberReq::InvokeMemberReq() : m_doRelay(false) {}

InvokeMemberReq::InvokeMemberReq(Core::ResourceId* requestId, const Core::MemberId& target, Core::Map* context,
                                 const Core::StringValue& invocable, const Core::StringValue& spaceName)
    : InvokeReq(requestId, nullptr, 0, context, invocable, spaceName), m_doRelay(true) {
    m_memberId = target;
}

InvokeMemberReq::~InvokeMemberReq() = default;

void InvokeMemberReq::serialize(Core::Encoder& encoder) const { writeNested<InvokeReq>(encoder, *this, ITEMS); }

int32_t InvokeMemberReq::deserialize(Core::Decoder& decoder) {
    return readNested<InvokeReq>(decoder, *this, ITEMS);
}

Core::Ref<Core::Exception> InvokeMemberReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
