#include "common/space/main/message/ForwardReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type ForwardReq::TYPE("ForwardReq");
const Core::TClass<ForwardReq> ForwardReq::CLASS(ForwardReq::TYPE);

using namespace MessageItems;


const MessageItem<ForwardReq> ForwardReq::ITEMS[] = {
    anyOf<&ForwardReq::m_forwardedReq>(),
    {[](Core::Encoder& e, const ForwardReq& m) { e.writeUint32(m.m_lives.m_childIndex); },
     [](Core::Decoder& d, ForwardReq& m) { return readKept(d, m.m_lives.m_childIndex); }},
#define XQ_LIFE(FIELD)                                                                  \
    {[](Core::Encoder& e, const ForwardReq& m) { writeScalar(e, m.m_lives.FIELD); },    \
     [](Core::Decoder& d, ForwardReq& m) { return readKept(d, m.m_lives.FIELD); }}
    XQ_LIFE(m_lockLives),
    XQ_LIFE(m_lockLivesLeft),
    XQ_LIFE(m_protocolLives),
    XQ_LIFE(m_protocolLivesLeft),
    XQ_LIFE(m_spaceLives),
    XQ_LIFE(m_spaceLivesLeft),
    XQ_LIFE(m_isRequestRetry),
    XQ_LIFE(m_removeOnRevisit),
    XQ_LIFE(m_isLocalClient),
    XQ_LIFE(m_isTried),
    XQ_LIFE(m_retryOnChildComplete),
    XQ_LIFE(m_isSelfManaged),
#undef XQ_LIFE
};

ForwardReq::ForwardReq() = default;

ForwardReq::ForwardReq(SpaceReq* request) : ForwardReq(request, Lives()) {}

ForwardReq::ForwardReq(SpaceReq* request, const Lives& lives)
    : SpaceReq(request ? request->getRequestId() : nullptr, nullptr, 0),
      m_forwardedReq(Core::Ref<SpaceReq>::share(request)),
      m_lives(lives) {}

ForwardReq::~ForwardReq() = default;

int64_t ForwardReq::compare(const Core::Object* other) const {
    const ForwardReq* forward = dynamic_cast<const ForwardReq*>(other);
    if (!forward) return Core::Object::compare(other);
    if (!m_requestId || !forward->m_requestId)
        return m_requestId ? 1 : (forward->m_requestId ? -1 : 0);
    return m_requestId->compare(forward->m_requestId.get());
}

void ForwardReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t ForwardReq::deserialize(Core::Decoder& decoder) { return readNested<SpaceReq>(decoder, *this, ITEMS); }

Core::Ref<Core::Exception> ForwardReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
