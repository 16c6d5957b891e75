#include "common/space/main/message/CursorAllReq.h"

#include <ostream>

#include "common/space/main/message/SpaceReqVisitor.h"

const Core::Type CursorAllReq::TYPE("CursorAllReq");
const Core::TClass<CursorAllReq> CursorAllReq::CLASS(CursorAllReq::TYPE);

using namespace MessageItems;

const MessageItem<CursorAllReq> CursorAllReq::ITEMS[] = {
    object<&CursorAllReq::m_transactionId, CONDITION>(),
    object<&CursorAllReq::m_lastTuples, REQUIRED>(),
    scalar<&CursorAllReq::m_prefetch>(),
    scalar<&CursorAllReq::m_filter>(),
    scalar<&CursorAllReq::m_entryScope>(),
    reserved<CursorAllReq>(),
    object<&CursorAllReq::m_spaceFilter, VALUE_LAST>(),
};

CursorAllReq::CursorAllReq() : m_lastTuples(new CursorNodeStateMap()), m_prefetch(0), m_entryScope(0) {}

CursorAllReq::CursorAllReq(Core::ResourceId* requestId, CursorNodeStateMap* lastTuples, SpaceFilter* filter,
                           Core::ResourceId* transactionId, int64_t prefetch)
    : SpaceReq(requestId, nullptr, 0),
      m_lastTuples(lastTuples ? Core::Ref<CursorNodeStateMap>::share(lastTuples)
                              : Core::Ref<CursorNodeStateMap>(new CursorNodeStateMap())),
      m_transactionId(Core::Ref<Core::ResourceId>::share(transactionId)),
      m_filter(filter ? filter->getFilter() : Core::StringValue()),
      m_spaceFilter(Core::Ref<SpaceFilter>::share(filter)),
      m_prefetch(prefetch),
      m_entryScope(0) {}

CursorAllReq::~CursorAllReq() = default;

void CursorAllReq::serialize(Core::Encoder& encoder) const { writeNested<SpaceReq>(encoder, *this, ITEMS); }

int32_t CursorAllReq::deserialize(Core::Decoder& decoder) {
    if (readNested<SpaceReq>(decoder, *this, ITEMS) != 0) return -1;
    if (m_spaceFilter) m_spaceFilter->setFilter(m_filter);
    return 0;
}

void CursorAllReq::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<CursorAllReq>\n";
    SpaceReq::streamOut(out, format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "\t<last_tuples>\n";
    if (m_lastTuples) m_lastTuples->streamOut(out, format, indent + 2);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "\t</last_tuples>\n";
    streamTransaction(out, m_transactionId.get(), indent);
    Core::writeIndent(out, indent);
    out << "</CursorAllReq>\n";
}

void CursorAllReq::setTupleDef(Core::TupleDef* def) {
    if (m_lastTuples) m_lastTuples->setTupleDef(def);
}

Core::Ref<Core::Exception> CursorAllReq::accept(SpaceReqVisitor* visitor) { XQ_ACCEPT(visitor, this); }
