#include "common/space/main/message/UnlockReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type UnlockReq::TYPE("UnlockReq");
const Core::TClass<UnlockReq> UnlockReq::CLASS(UnlockReq::TYPE);

using namespace MessageItems;

const MessageItem<UnlockReq> UnlockReq::ITEMS[] = {
    object<&UnlockReq::m_transactionId, OPTIONAL>(),
    object<&UnlockReq::m_lockId, REQUIRED>(),
    scalar<&UnlockReq::m_doForget>(),
    scalar<&UnlockReq::m_doRelease>(),
    scalar<&UnlockReq::m_doExpire>(),
};

UnlockReq::UnlockReq() : m_doForget(true), m_doRelease(false), m_doExpire(false) {}

UnlockReq::UnlockReq(Core::ResourceId* requestId, Core::Tuple* tuple, uint64_t digest)
    : SpaceReq(requestId, tuple, digest), m_doForget(true), m_doRelease(false), m_doExpire(false) {}

UnlockReq::~UnlockReq() = default;

void UnlockReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t UnlockReq::deserialize(Core::Decoder& decoder) { return readNested<SpaceReq>(decoder, *this, ITEMS); }

Core::Ref<Core::Exception> UnlockReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
