#include "common/space/main/EntryList.h"

#include "common/space/main/message/MessageItem.h"

const Core::Type EntryList::TYPE("EntryList");
const Core::TClass<EntryList> EntryList::CLASS(EntryList::TYPE);

EntryList::EntryList() = default;

EntryList::~EntryList() = default;

void EntryList::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    for (uint64_t i = 0; i < m_entries.size(); ++i) m_entries[i]->serialize(encoder);
    encoder.writeEnd();
}

int32_t EntryList::deserialize(Core::Decoder& decoder) {
    if (MessageItems::readHeader(decoder, TYPE) != 0) return -1;
    while (decoder.peekTag() == Core::TAG_OBJECT_HEADER) {
        Core::Ref<Entry> entry(new Entry());
        if (entry->deserialize(decoder) != 0) return -1;
        m_entries.push_back(entry);
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void EntryList::setTupleDef(Core::TupleDef* def) {
    for (uint64_t i = 0; i < m_entries.size(); ++i) m_entries[i]->setTupleDef(def);
}
