#include "common/space/main/message/RollbackUpdate.h"

#include <ostream>

#include "common/space/main/message/SpaceUpdateVisitor.h"

const Core::Type RollbackUpdate::TYPE("RollbackUpdate");
const Core::TClass<RollbackUpdate> RollbackUpdate::CLASS(RollbackUpdate::TYPE);

using namespace MessageItems;

const MessageItem<RollbackUpdate> RollbackUpdate::ITEMS[] = {
    textIfPresent<&RollbackUpdate::m_spaceName, RollbackUpdate>(),
    object<&RollbackUpdate::m_firstId, REQUIRED>(),
    object<&RollbackUpdate::m_entryId, REQUIRED>(),
    object<&RollbackUpdate::m_thirdId, REQUIRED>(),
};

RollbackUpdate::RollbackUpdate() : SpaceUpdate() {}

RollbackUpdate::~RollbackUpdate() = default;

void RollbackUpdate::serialize(Core::Encoder& encoder) const { writeFlat(encoder, *this, ITEMS); }

int32_t RollbackUpdate::deserialize(Core::Decoder& decoder) { return readFlat(decoder, *this, ITEMS); }

Core::ResourceId* RollbackUpdate::getEntryId() const { return m_entryId.get(); }

Core::Tuple* RollbackUpdate::getTuple() const { return nullptr; }

Core::Ref<Core::Exception> RollbackUpdate::accept(SpaceUpdateVisitor* visitor) { XQ_ACCEPT(visitor, this); }
