#include "common/space/main/message/LockUpdate.h"

#include <ostream>

#include "common/space/main/message/SpaceUpdateVisitor.h"

const Core::Type LockUpdate::TYPE("LockUpdate");
const Core::TClass<LockUpdate> LockUpdate::CLASS(LockUpdate::TYPE);

using namespace MessageItems;

const MessageItem<LockUpdate> LockUpdate::ITEMS[] = {
    textIfPresent<&LockUpdate::m_spaceName, LockUpdate>(),
    object<&LockUpdate::m_entry, REQUIRED>(),
};

LockUpdate::LockUpdate() : SpaceUpdate() {}

LockUpdate::~LockUpdate() = default;

void LockUpdate::serialize(Core::Encoder& encoder) const { writeFlat(encoder, *this, ITEMS); }

int32_t LockUpdate::deserialize(Core::Decoder& decoder) { return readFlat(decoder, *this, ITEMS); }

void LockUpdate::setTupleDef(Core::TupleDef* def) {
    if (m_entry) m_entry->setTupleDef(def);
}

Core::ResourceId* LockUpdate::getEntryId() const { return m_entry ? m_entry->getEntryId() : nullptr; }

Core::Tuple* LockUpdate::getTuple() const { return m_entry ? m_entry->getValueTuple() : nullptr; }

Core::Ref<Core::Exception> LockUpdate::accept(SpaceUpdateVisitor* visitor) { XQ_ACCEPT(visitor, this); }
