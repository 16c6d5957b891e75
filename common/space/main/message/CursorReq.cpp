#include "common/space/main/message/CursorReq.h"

#include <ostream>

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type CursorReq::TYPE("CursorReq");
const Core::TClass<CursorReq> CursorReq::CLASS(CursorReq::TYPE);

using namespace MessageItems;

// The transaction decides which writes the page shows (see PutReq); a
// damaged last tuple only starts the page anew.
const MessageItem<CursorReq> CursorReq::ITEMS[] = {
    object<&CursorReq::m_transactionId, CONDITION>(),
    object<&CursorReq::m_lastTuple, VALUE>(),
    scalar<&CursorReq::m_prefetch>(),
    scalar<&CursorReq::m_versionId>(),
    scalar<&CursorReq::m_filter>(),
    memberId<&CursorReq::m_memberId>(),
    reserved<CursorReq>(),
    object<&CursorReq::m_spaceFilter, VALUE_LAST>(),
    object<&CursorReq::m_parentRequestId, VALUE_LAST>(),
};

CursorReq::CursorReq() : m_prefetch(0), m_versionId(-1) {}

CursorReq::CursorReq(Core::ResourceId* requestId, Core::ResourceId* parentRequestId, const CursorNodeState* state,
                     SpaceFilter* filter, Core::ResourceId* transactionId, int64_t prefetch)
    : SpaceReq(requestId, nullptr, 0),
      m_transactionId(Core::Ref<Core::ResourceId>::share(transactionId)),
      m_filter(filter ? filter->getFilter() : Core::StringValue()),
      m_spaceFilter(Core::Ref<SpaceFilter>::share(filter)),
      m_parentRequestId(Core::Ref<Core::ResourceId>::share(parentRequestId)),
      m_prefetch(prefetch),
      m_versionId(-1) {
    if (state) {
        m_lastTuple = Core::Ref<UniqueTuple>::share(state->getLastTuple());
        m_memberId = state->getMemberId();
        m_versionId = state->getVersionId();
    }
}

CursorReq::~CursorReq() = default;

void CursorReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t CursorReq::deserialize(Core::Decoder& decoder) {
    if (readNested<SpaceReq>(decoder, *this, ITEMS) != 0) return -1;
    if (m_spaceFilter) m_spaceFilter->setFilter(m_filter);
    return 0;
}

void CursorReq::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<CursorReq>\n";
    SpaceReq::streamOut(out, format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "\t<memberid>" << m_memberId.toString().c_str() << " </memberid>\n";
    Core::writeIndent(out, indent);
    if (m_lastTuple) {
        out << "\t<last_tuple>\n";
        m_lastTuple->streamOut(out, format, indent + 1);
        out << "\n";
        Core::writeIndent(out, indent);
    }
    out << "\t</last_tuple>\n";
    streamTransaction(out, m_transactionId.get(), indent);
    Core::writeIndent(out, indent);
    out << "</CursorReq>\n";
}

void CursorReq::setTupleDef(Core::TupleDef* def) {
    if (m_lastTuple) m_lastTuple->setTupleDef(def);
}

Core::Ref<Core::Exception> CursorReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
