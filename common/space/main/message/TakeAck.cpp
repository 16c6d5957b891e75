#include "common/space/main/message/TakeAck.h"

#include "common/space/main/message/SpaceRspVisitor.h"

const Core::Type TakeAck::TYPE("TakeAck");
const Core::TClass<TakeAck> TakeAck::CLASS(TakeAck::TYPE);

using namespace MessageItems;

const MessageItem<TakeAck> TakeAck::ITEMS[] = {
    object<&TakeAck::m_entry, OPTIONAL>(),
};

TakeAck::TakeAck() = default;

TakeAck::TakeAck(const SpaceReq* request, Entry* entry)
    : SpaceAck(request), m_entry(Core::Ref<Entry>::share(entry)) {}

TakeAck::~TakeAck() = default;

void TakeAck::serialize(Core::Encoder& encoder) const { writeNested<SpaceAck>(encoder, *this, ITEMS); }

int32_t TakeAck::deserialize(Core::Decoder& decoder) { return readNested<SpaceAck>(decoder, *this, ITEMS); }

void TakeAck::setTupleDef(Core::TupleDef* def) {
    SpaceAck::setTupleDef(def);
    if (m_entry) m_entry->setTupleDef(def);
}

Core::Ref<Core::Exception> TakeAck::accept(SpaceRspVisitor* visitor) { XQ_ACCEPT(visitor, this); }
