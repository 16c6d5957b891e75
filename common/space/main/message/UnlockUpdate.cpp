#include "common/space/main/message/UnlockUpdate.h"

#include <ostream>

#include "common/space/main/message/SpaceUpdateVisitor.h"

const Core::Type UnlockUpdate::TYPE("UnlockUpdate");
const Core::TClass<UnlockUpdate> UnlockUpdate::CLASS(UnlockUpdate::TYPE);

using namespace MessageItems;

const MessageItem<UnlockUpdate> UnlockUpdate::ITEMS[] = {
    textIfPresent<&UnlockUpdate::m_spaceName, UnlockUpdate>(),
    object<&UnlockUpdate::m_entry, REQUIRED>(),
    object<&UnlockUpdate::m_resourceId, OPTIONAL>(),
};

UnlockUpdate::UnlockUpdate() : SpaceUpdate() {}

UnlockUpdate::~UnlockUpdate() = default;

void UnlockUpdate::serialize(Core::Encoder& encoder) const { writeFlat(encoder, *this, ITEMS); }

int32_t UnlockUpdate::deserialize(Core::Decoder& decoder) { return readFlat(decoder, *this, ITEMS); }

void UnlockUpdate::setTupleDef(Core::TupleDef* def) {
    if (m_entry) m_entry->setTupleDef(def);
}

Core::ResourceId* UnlockUpdate::getEntryId() const { return m_entry ? m_entry->getEntryId() : nullptr; }

Core::Tuple* UnlockUpdate::getTuple() const { return m_entry ? m_entry->getValueTuple() : nullptr; }

Core::Ref<Core::Exception> UnlockUpdate::accept(SpaceUpdateVisitor* visitor) { XQ_ACCEPT(visitor, this); }
