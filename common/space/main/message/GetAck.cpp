#include "common/space/main/message/GetAck.h"

#include "common/space/main/message/SpaceRspVisitor.h"

const Core::Type GetAck::TYPE("GetAck");
const Core::TClass<GetAck> GetAck::CLASS(GetAck::TYPE);

using namespace MessageItems;

const MessageItem<GetAck> GetAck::ITEMS[] = {
    object<&GetAck::m_entry, REQUIRED>(),
    scalar<&GetAck::m_isMiss>(),
};

GetAck::GetAck() : m_isMiss(false) {}

GetAck::GetAck(const SpaceReq* request, Entry* entry, bool isMiss)
    : SpaceAck(request), m_entry(Core::Ref<Entry>::share(entry)), m_isMiss(isMiss) {}

GetAck::~GetAck() = default;

void GetAck::serialize(Core::Encoder& encoder) const { writeNested<SpaceAck>(encoder, *this, ITEMS); }

int32_t GetAck::deserialize(Core::Decoder& decoder) { return readNested<SpaceAck>(decoder, *this, ITEMS); }

void GetAck::setTupleDef(Core::TupleDef* def) {
    SpaceAck::setTupleDef(def);
    if (m_entry) m_entry->setTupleDef(def);
}

Core::Ref<Core::Exception> GetAck::accept(SpaceRspVisitor* visitor) { XQ_ACCEPT(visitor, this); }
