#include "common/space/main/message/PeerChangeReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

PeerChangeReq::PeerChangeReq(Core::ResourceId* requestId, int32_t changeKind, bool isForced)
    : SpaceReq(requestId, nullptr, 0), m_changeKind(changeKind), m_isForced(isForced), m_isCounted(false) {}

PeerChangeReq::~PeerChangeReq() = default;

Core::Ref<Core::Exception> PeerChangeReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
