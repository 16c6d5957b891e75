#include "common/space/query/main/result/CursorNodeStateMap.h"

#include "common/space/main/message/MessageItem.h"

const Core::Type CursorNodeStateMap::TYPE("CursorNodeStateMap");
const Core::TClass<CursorNodeStateMap> CursorNodeStateMap::CLASS(CursorNodeStateMap::TYPE);

CursorNodeStateMap::CursorNodeStateMap() = default;

CursorNodeStateMap::~CursorNodeStateMap() = default;

void CursorNodeStateMap::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    for (auto it = m_states.begin(); it != m_states.end(); ++it) {
        it.key().serialize(encoder);
        MessageItems::writeObject(encoder, it.value().get());
    }
    encoder.writeEnd();
}

int32_t CursorNodeStateMap::deserialize(Core::Decoder& decoder) {
    if (MessageItems::readHeader(decoder, TYPE) != 0) return -1;
    while (decoder.peekTag() == Core::TYPE_STRING) {
        Core::StringValue key;
        if (key.deserialize(decoder) != 0) return -1;
        Core::Ref<CursorNodeState> state(new CursorNodeState());
        if (state->deserialize(decoder) != 0) return -1;
        m_states.insert(key, state);
    }
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

CursorNodeState* CursorNodeStateMap::get(const Core::StringValue& memberId) const {
    const Core::Ref<CursorNodeState>* state = m_states.find(memberId);
    return state ? state->get() : nullptr;
}

void CursorNodeStateMap::setTupleDef(Core::TupleDef* def) {
    for (auto it = m_states.begin(); it != m_states.end(); ++it) it.value()->setTupleDef(def);
}
