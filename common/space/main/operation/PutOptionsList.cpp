#include "common/space/main/operation/PutOptionsList.h"

#include "common/space/main/message/MessageItem.h"

const Core::Type PutOptionsList::TYPE("PutOptionsList");
const Core::TClass<PutOptionsList> PutOptionsList::CLASS(PutOptionsList::TYPE);

PutOptionsList::PutOptionsList() = default;

PutOptionsList::~PutOptionsList() = default;

void PutOptionsList::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    for (uint64_t i = 0; i < size(); ++i) (*this)[i].serialize(encoder);
    encoder.writeEnd();
}

int32_t PutOptionsList::deserialize(Core::Decoder& decoder) {
    if (MessageItems::readHeader(decoder, TYPE) != 0) return -1;
    for (;;) {
        const int32_t tag = decoder.peekTag();
        if (tag == Core::TAG_END) break;
        if (tag < 0 || tag > Core::TAG_END) return -1;
        PutOptions element;
        if (element.deserialize(decoder) != 0) return -1;
        push_back(element);
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}
