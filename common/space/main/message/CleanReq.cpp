#include "common/space/main/message/CleanReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type CleanReq::TYPE("CleanReq");
const Core::TClass<CleanReq> CleanReq::CLASS(CleanReq::TYPE);

using namespace MessageItems;

const MessageItem<CleanReq> CleanReq::ITEMS[] = {
    scalar<&CleanReq::m_updateType>(),
    object<&CleanReq::m_updateEntryId, VALUE_LAST>(),
};

CleanReq::CleanReq() : m_updateType(OTHER_UPDATE) {}

CleanReq::CleanReq(Core::ResourceId* requestId, Core::Tuple* keyTuple, uint64_t digest, int32_t updateType,
                   Core::ResourceId* updateEntryId)
    : SpaceReq(requestId, keyTuple, digest),
      m_updateType(updateType),
      m_updateEntryId(Core::Ref<Core::ResourceId>::share(updateEntryId)) {
    m_isRetry = true;
}

CleanReq::~CleanReq() = default;

void CleanReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t CleanReq::deserialize(Core::Decoder& decoder) { return readNested<SpaceReq>(decoder, *this, ITEMS); }

Core::Ref<Core::Exception> CleanReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
