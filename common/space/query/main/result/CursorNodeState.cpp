#include "common/space/query/main/result/CursorNodeState.h"

#include "common/space/main/message/MessageItem.h"

const Core::Type CursorNodeState::TYPE("CursorNodeState");
const Core::TClass<CursorNodeState> CursorNodeState::CLASS(CursorNodeState::TYPE);

CursorNodeState::CursorNodeState() : m_versionId(-1), m_viewNum(-1) {}

CursorNodeState::CursorNodeState(UniqueTuple* lastTuple, const Core::MemberId& memberId, int32_t versionId,
                                 int32_t viewNum)
    : m_lastTuple(Core::Ref<UniqueTuple>::share(lastTuple)),
      m_memberId(memberId),
      m_versionId(versionId),
      m_viewNum(viewNum) {}

CursorNodeState::~CursorNodeState() = default;

void CursorNodeState::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    MessageItems::writeObject(encoder, m_lastTuple.get());
    m_memberId.serialize(encoder);
    encoder.writeInt32(m_versionId);
    encoder.writeInt32(m_viewNum);
    encoder.writeEnd();
}

int32_t CursorNodeState::deserialize(Core::Decoder& decoder) {
    if (MessageItems::readHeader(decoder, TYPE) != 0) return -1;
    Core::Ref<Core::Object> last;
    if (MessageItems::readObject(decoder, MessageItems::OPTIONAL, last, &MessageItems::makeObject<UniqueTuple>,
                                 &MessageItems::isObjectOf<UniqueTuple>) != 0)
        return -1;
    m_lastTuple = Core::ref_cast<UniqueTuple>(last);
    if (m_memberId.deserialize(decoder) != 0 || MessageItems::readKept(decoder, m_versionId) != 0 ||
        MessageItems::readKept(decoder, m_viewNum) != 0)
        return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void CursorNodeState::setTupleDef(Core::TupleDef* def) {
    if (m_lastTuple) m_lastTuple->setTupleDef(def);
}
