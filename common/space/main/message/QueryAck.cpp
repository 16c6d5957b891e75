#include "common/space/main/message/QueryAck.h"

#include <ostream>

#include "common/space/main/message/SpaceRspVisitor.h"

const Core::Type QueryAck::TYPE("QueryAck");
const Core::TClass<QueryAck> QueryAck::CLASS(QueryAck::TYPE);

using namespace MessageItems;

const MessageItem<QueryAck> QueryAck::ITEMS[] = {
    object<&QueryAck::m_tuples, REQUIRED>(),
    scalar<&QueryAck::m_text>(),
    memberId<&QueryAck::m_memberId>(),
    scalar<&QueryAck::m_isLast>(),
    scalar<&QueryAck::m_isPartial>(),
};

QueryAck::QueryAck() : m_tuples(new UniqueTupleList()), m_isLast(false), m_isPartial(false) {}

QueryAck::QueryAck(const QueryReq* request, ResultSet* results, const Core::MemberId& memberId, bool all)
    : SpaceAck(request), m_tuples(new UniqueTupleList()), m_memberId(memberId), m_isLast(false), m_isPartial(false) {
    if (!results) {
        m_isLast = true;
        return;
    }
    m_isPartial = results->isPartial();
    takeBatch(*results, *m_tuples, all);
    m_isLast = all || results->isAtEnd();
}

QueryAck::~QueryAck() = default;

void QueryAck::takeBatch(ResultSet& results, UniqueTupleList& batch, bool all, int64_t maxSize,
                         uint64_t maxTuples) {
    int64_t total = 100;
    for (UniqueTuple* tuple = results.current(); tuple; tuple = results.current()) {
        if (!all) {
            const Core::Tuple* image = tuple->getTuple();
            total += (image ? static_cast<int64_t>(image->getImageSize()) : 0) + 100;
            // The tuple that would overflow either bound starts the next
            // batch; a batch takes at least one, so that one tuple larger
            // than the size bound cannot stall the answer.
            if (batch.size() > 0 && (total > maxSize || batch.size() >= maxTuples)) return;
        }
        batch.add(tuple);
        results.advance();
    }
}

void QueryAck::serialize(Core::Encoder& encoder) const { writeNested<SpaceAck>(encoder, *this, ITEMS); }

int32_t QueryAck::deserialize(Core::Decoder& decoder) { return readNested<SpaceAck>(decoder, *this, ITEMS); }

void QueryAck::streamOut(std::ostream& out, Core::Format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<QueryAck>\n";
    Core::writeIndent(out, indent);
    out << "</QueryAck>";
}

void QueryAck::setTupleDef(Core::TupleDef* def) {
    SpaceAck::setTupleDef(def);
    if (m_tuples) m_tuples->setTupleDef(def);
}

Core::Ref<Core::Exception> QueryAck::accept(SpaceRspVisitor* visitor) { XQ_ACCEPT(visitor, this); }
