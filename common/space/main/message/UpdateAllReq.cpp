#include "common/space/main/message/UpdateAllReq.h"

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type UpdateAllReq::TYPE("UpdateAllReq");
const Core::TClass<UpdateAllReq> UpdateAllReq::CLASS(UpdateAllReq::TYPE);

using namespace MessageItems;

const MessageItem<UpdateAllReq> UpdateAllReq::ITEMS[] = {
    object<&UpdateAllReq::m_updateStmt, REQUIRED>(),
    object<&UpdateAllReq::m_parentRequestId, VALUE>(),
    scalar<&UpdateAllReq::m_inPlace>(),
};

UpdateAllReq::UpdateAllReq() : m_inPlace(false) {}

UpdateAllReq::UpdateAllReq(Core::ResourceId* requestId, UpdateStmt* updateStmt, bool inPlace,
                           Core::ResourceId* parentRequestId)
    : SpaceReq(requestId, nullptr, 0),
      m_updateStmt(Core::Ref<UpdateStmt>::share(updateStmt)),
      m_parentRequestId(Core::Ref<Core::ResourceId>::share(parentRequestId)),
      m_inPlace(inPlace) {}

UpdateAllReq::~UpdateAllReq() = default;

void UpdateAllReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t UpdateAllReq::deserialize(Core::Decoder& decoder) {
    return readNested<SpaceReq>(decoder, *this, ITEMS);
}

Core::Ref<Core::Exception> UpdateAllReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
