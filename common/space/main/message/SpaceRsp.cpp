#include "common/space/main/message/SpaceRsp.h"

#include "core/lang/Assert.h"

const Core::Type SpaceRsp::TYPE("SpaceRsp");

using namespace MessageItems;

// The digest first: the order differs from the request's, and is part of
// the format.
const MessageItem<SpaceRsp> SpaceRsp::ITEMS[] = {
    scalar<&SpaceRsp::m_digest>(),
    object<&SpaceRsp::m_requestId, REQUIRED>(),
    object<&SpaceRsp::m_keyTuple, OPTIONAL>(),
    object<&SpaceRsp::m_entryRequestId, OPTIONAL>(),
    object<&SpaceRsp::m_route, OPTIONAL>(),
    scalar<&SpaceRsp::m_instanceNum>(),
    scalar<&SpaceRsp::m_viewNum>(),
    scalar<&SpaceRsp::m_isRetry>(),
    scalar<&SpaceRsp::m_isRouted>(),
};

SpaceRsp::SpaceRsp() : m_digest(0), m_instanceNum(0), m_viewNum(0), m_isRetry(false), m_isRouted(false) {}

SpaceRsp::SpaceRsp(Core::ResourceId* requestId, uint64_t digest, uint32_t instanceNum, uint32_t viewNum)
    : SpaceRsp() {
    m_requestId = Core::Ref<Core::ResourceId>::share(requestId);
    m_digest = digest;
    m_instanceNum = instanceNum;
    m_viewNum = viewNum;
}

SpaceRsp::SpaceRsp(const SpaceReq* request) : SpaceRsp() {
    if (!request) return;
    m_requestId = Core::Ref<Core::ResourceId>::share(request->getRequestId());
    m_keyTuple = Core::Ref<Core::Tuple>::share(request->getKeyTuple());
    m_entryRequestId = Core::Ref<Core::ResourceId>::share(request->getEntryRequestId());
    m_route = Core::Ref<Route>::share(request->getRoute());
    m_digest = request->getDigest();
    m_instanceNum = request->getInstanceNum();
    m_viewNum = request->getViewNum();
    m_isRetry = request->isRetry();
    m_isRouted = request->isRouted();
}

SpaceRsp::~SpaceRsp() = default;

bool SpaceRsp::isWritable(Core::Encoder& encoder) const {
    if (m_requestId) return true;
    // Only a failure made to complete a request locally lacks an id.
    Core::assertionReport(XQ_FILE, __LINE__, "serialize", "m_requestId != nullptr", false, 0);
    refuse(encoder);
    return false;
}

void SpaceRsp::serialize(Core::Encoder& encoder) const {
    if (!isWritable(encoder)) return;
    writeItems(encoder, *this, ITEMS);
}

int32_t SpaceRsp::deserialize(Core::Decoder& decoder) { return readItems(decoder, *this, ITEMS); }

void SpaceRsp::setTupleDef(Core::TupleDef* def) {
    if (def && m_keyTuple && !m_keyTuple->getTupleDef()) m_keyTuple->setTupleDef(def);
}
