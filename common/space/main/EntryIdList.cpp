#include "common/space/main/EntryIdList.h"

#include "common/space/main/message/MessageItem.h"

const Core::Type EntryIdList::TYPE("EntryIdList");
const Core::TClass<EntryIdList> EntryIdList::CLASS(EntryIdList::TYPE);

EntryIdList::EntryIdList() = default;

EntryIdList::~EntryIdList() = default;

void EntryIdList::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    for (uint64_t i = 0; i < size(); ++i) (*this)[i]->serialize(encoder);
    encoder.writeEnd();
}

int32_t EntryIdList::deserialize(Core::Decoder& decoder) {
    if (MessageItems::readHeader(decoder, TYPE) != 0) return -1;
    while (decoder.peekTag() != Core::TAG_END) {
        Core::TRef<Core::ResourceId> id(new Core::ResourceId());
        if (id->deserialize(decoder) != 0) return -1;
        push_back(id);
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}
