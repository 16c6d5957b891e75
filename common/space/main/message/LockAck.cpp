#include "common/space/main/message/LockAck.h"

#include "common/space/main/message/SpaceRspVisitor.h"

const Core::Type LockAck::TYPE("LockAck");
const Core::TClass<LockAck> LockAck::CLASS(LockAck::TYPE);

using namespace MessageItems;

// Another item in place of the flag is left for the end of the block.
const MessageItem<LockAck> LockAck::ITEMS[] = {
    object<&LockAck::m_entry, OPTIONAL>(),
    boolIfPresent<&LockAck::m_isComplete>(),
};

LockAck::LockAck() : m_isComplete(false) {}

LockAck::LockAck(const SpaceReq* request, Entry* entry)
    : SpaceAck(request), m_entry(Core::Ref<Entry>::share(entry)), m_isComplete(false) {}

LockAck::~LockAck() = default;

void LockAck::serialize(Core::Encoder& encoder) const { writeNested<SpaceAck>(encoder, *this, ITEMS); }

int32_t LockAck::deserialize(Core::Decoder& decoder) { return readNested<SpaceAck>(decoder, *this, ITEMS); }

void LockAck::setTupleDef(Core::TupleDef* def) {
    SpaceAck::setTupleDef(def);
    if (m_entry) m_entry->setTupleDef(def);
}

Core::Ref<Core::Exception> LockAck::accept(SpaceRspVisitor* visitor) { XQ_ACCEPT(visitor, this); }
