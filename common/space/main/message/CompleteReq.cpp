#include "common/space/main/message/CompleteReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type CompleteReq::TYPE("CompleteReq");
const Core::TClass<CompleteReq> CompleteReq::CLASS(CompleteReq::TYPE);

using namespace MessageItems;

const MessageItem<CompleteReq> CompleteReq::ITEMS[] = {
    scalar<&CompleteReq::m_fromRemoteClient>(),
};

namespace {
Core::Ref<Route> reversed(const Route* route) {
    return route ? Core::Ref<Route>(new Route(route, true)) : Core::Ref<Route>();
}
}  // namespace

CompleteReq::CompleteReq() : m_fromRemoteClient(false) {}

CompleteReq::CompleteReq(const SpaceReq* request) : m_fromRemoteClient(false) {
    if (!request) return;
    m_requestId = Core::Ref<Core::ResourceId>::share(request->getRequestId());
    m_keyTuple = Core::Ref<Core::Tuple>::share(request->getKeyTuple());
    m_digest = request->getDigest();
    m_entryRequestId = Core::Ref<Core::ResourceId>::share(request->getEntryRequestId());
    m_route = reversed(request->getRoute());
}

CompleteReq::CompleteReq(const SpaceRsp* ack) : m_fromRemoteClient(false) {
    if (!ack) return;
    m_requestId = Core::Ref<Core::ResourceId>::share(ack->getRequestId());
    m_keyTuple = Core::Ref<Core::Tuple>::share(ack->getKeyTuple());
    m_digest = ack->getDigest();
    m_route = reversed(ack->getRoute());
}

CompleteReq::CompleteReq(const SpaceNack* failure, bool undo) : CompleteReq(static_cast<const SpaceRsp*>(failure)) {
    if (failure)
        m_entryRequestId = Core::Ref<Core::ResourceId>::share(failure->getEntryRequestId());
    m_undoOnFailure = undo;
}

CompleteReq::~CompleteReq() = default;

void CompleteReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t CompleteReq::deserialize(Core::Decoder& decoder) { return readNested<SpaceReq>(decoder, *this, ITEMS); }

Core::Ref<Core::Exception> CompleteReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
