#include "common/space/main/message/CursorAck.h"

#include "common/space/main/message/SpaceRspVisitor.h"

const Core::Type CursorAck::TYPE("CursorAck");
const Core::TClass<CursorAck> CursorAck::CLASS(CursorAck::TYPE);

using namespace MessageItems;

const MessageItem<CursorAck> CursorAck::ITEMS[] = {
    object<&CursorAck::m_tuples, REQUIRED>(),
    scalar<&CursorAck::m_seederViewNum>(),
    scalar<&CursorAck::m_versionId>(),
    memberId<&CursorAck::m_memberId>(),
};

CursorAck::CursorAck() : m_tuples(new UniqueTupleList()), m_seederViewNum(UINT32_MAX), m_versionId(-1) {}

CursorAck::CursorAck(const CursorReq* request, UniqueTupleList* tuples, uint32_t seederViewNum, int32_t versionId)
    : SpaceAck(request),
      m_tuples(tuples ? Core::Ref<UniqueTupleList>::share(tuples) : Core::Ref<UniqueTupleList>(new UniqueTupleList())),
      m_memberId(request ? request->getMemberId() : Core::MemberId()),
      m_seederViewNum(seederViewNum),
      m_versionId(versionId) {}

CursorAck::~CursorAck() = default;

void CursorAck::serialize(Core::Encoder& encoder) const { writeNested<SpaceAck>(encoder, *this, ITEMS); }

int32_t CursorAck::deserialize(Core::Decoder& decoder) { return readNested<SpaceAck>(decoder, *this, ITEMS); }

void CursorAck::setTupleDef(Core::TupleDef* def) {
    SpaceAck::setTupleDef(def);
    if (m_tuples) m_tuples->setTupleDef(def);
}

Core::Ref<Core::Exception> CursorAck::accept(SpaceRspVisitor* visitor) { XQ_ACCEPT(visitor, this); }
