#include "common/space/main/message/UnlockAck.h"

#include "common/space/main/message/SpaceRspVisitor.h"

const Core::Type UnlockAck::TYPE("UnlockAck");
const Core::TClass<UnlockAck> UnlockAck::CLASS(UnlockAck::TYPE);

using namespace MessageItems;

// Another item in place of the flag is left for the end of the block.
const MessageItem<UnlockAck> UnlockAck::ITEMS[] = {
    object<&UnlockAck::m_entry, OPTIONAL>(),
    boolIfPresent<&UnlockAck::m_isComplete>(),
};

UnlockAck::UnlockAck() : m_isComplete(false) {}

UnlockAck::UnlockAck(const SpaceReq* request, Entry* entry)
    : SpaceAck(request), m_entry(Core::Ref<Entry>::share(entry)), m_isComplete(false) {}

UnlockAck::~UnlockAck() = default;

void UnlockAck::serialize(Core::Encoder& encoder) const { writeNested<SpaceAck>(encoder, *this, ITEMS); }

int32_t UnlockAck::deserialize(Core::Decoder& decoder) { return readNested<SpaceAck>(decoder, *this, ITEMS); }

void UnlockAck::setTupleDef(Core::TupleDef* def) {
    SpaceAck::setTupleDef(def);
    if (m_entry) m_entry->setTupleDef(def);
}

Core::Ref<Core::Exception> UnlockAck::accept(SpaceRspVisitor* visitor) { XQ_ACCEPT(visitor, this); }
