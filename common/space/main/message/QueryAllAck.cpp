#include "common/space/main/message/QueryAllAck.h"

#include <ostream>

#include "common/space/main/message/SpaceRspVisitor.h"

const Core::Type QueryAllAck::TYPE("QueryAllAck");
const Core::TClass<QueryAllAck> QueryAllAck::CLASS(QueryAllAck::TYPE);

using namespace MessageItems;

const MessageItem<QueryAllAck> QueryAllAck::ITEMS[] = {
    object<&QueryAllAck::m_acks, REQUIRED>(),
    scalar<&QueryAllAck::m_mayBePartial>(),
};

QueryAllAck::QueryAllAck() : m_acks(new QueryAckList()), m_mayBePartial(false) {}

QueryAllAck::QueryAllAck(const SpaceReq* request, bool mayBePartial)
    : SpaceAck(request), m_acks(new QueryAckList()), m_mayBePartial(mayBePartial) {}

QueryAllAck::~QueryAllAck() = default;

void QueryAllAck::serialize(Core::Encoder& encoder) const { writeNested<SpaceAck>(encoder, *this, ITEMS); }

int32_t QueryAllAck::deserialize(Core::Decoder& decoder) { return readNested<SpaceAck>(decoder, *this, ITEMS); }

void QueryAllAck::streamOut(std::ostream& out, Core::Format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<QueryAllAck>\n";
    Core::writeIndent(out, indent);
    out << "</QueryAllAck>";
}

void QueryAllAck::setTupleDef(Core::TupleDef* def) {
    SpaceAck::setTupleDef(def);
    for (uint64_t i = 0; m_acks && i < m_acks->size(); ++i) m_acks->get(i)->setTupleDef(def);
}

Core::Ref<Core::Exception> QueryAllAck::accept(SpaceRspVisitor* visitor) { XQ_ACCEPT(visitor, this); }
