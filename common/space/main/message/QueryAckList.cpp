#include "common/space/main/message/QueryAckList.h"

const Core::Type QueryAckList::TYPE("QueryAckList");
const Core::TClass<QueryAckList> QueryAckList::CLASS(QueryAckList::TYPE);

QueryAckList::QueryAckList() = default;

QueryAckList::~QueryAckList() = default;

void QueryAckList::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    for (uint64_t i = 0; i < m_acks.size(); ++i) m_acks[i]->serialize(encoder);
    encoder.writeEnd();
}

int32_t QueryAckList::deserialize(Core::Decoder& decoder) {
    if (MessageItems::readHeader(decoder, TYPE) != 0) return -1;
    while (decoder.peekTag() == Core::TAG_OBJECT_HEADER) {
        Core::Ref<QueryAck> ack(new QueryAck());
        if (ack->deserialize(decoder) != 0) return -1;
        m_acks.push_back(ack);
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}
