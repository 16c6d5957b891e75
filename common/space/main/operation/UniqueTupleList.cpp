#include "common/space/main/operation/UniqueTupleList.h"

#include "common/space/main/message/MessageItem.h"

const Core::Type UniqueTupleList::TYPE("UniqueTupleList");
const Core::TClass<UniqueTupleList> UniqueTupleList::CLASS(UniqueTupleList::TYPE);

UniqueTupleList::UniqueTupleList() : m_valueTupleCount(0) {}

UniqueTupleList::~UniqueTupleList() = default;

void UniqueTupleList::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    for (uint64_t i = 0; i < m_tuples.size(); ++i) m_tuples[i]->serialize(encoder);
    encoder.writeEnd();
}

int32_t UniqueTupleList::deserialize(Core::Decoder& decoder) {
    if (MessageItems::readHeader(decoder, TYPE) != 0) return -1;
    while (decoder.peekTag() == Core::TAG_OBJECT_HEADER) {
        Core::Ref<UniqueTuple> tuple(new UniqueTuple());
        if (tuple->deserialize(decoder) != 0) return -1;
        if (!tuple->isKeyTuple()) ++m_valueTupleCount;
        m_tuples.push_back(tuple);
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void UniqueTupleList::setTupleDef(Core::TupleDef* def) {
    if (m_tupleDef.get() != def) m_tupleDef = Core::Ref<Core::TupleDef>::share(def);
    for (uint64_t i = 0; i < m_tuples.size(); ++i) m_tuples[i]->setTupleDef(def);
}
