#include "common/space/main/Transaction.h"

#include <ostream>

#include "common/space/main/EntryCodec.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"

const Core::Type Transaction::TYPE("Transaction");
const Core::TClass<Transaction> Transaction::CLASS(Transaction::TYPE);

Transaction::Transaction() : m_timestamp(0), m_state(UNCOMMITTED) {}

Transaction::Transaction(Core::ResourceId* transactionId)
    : m_timestamp(0),
      m_transactionId(Core::Ref<Core::ResourceId>::share(transactionId)),
      m_state(UNCOMMITTED) {}

Transaction::~Transaction() = default;

const char* Transaction::getStateAsString(State state) {
    switch (state) {
        case UNCOMMITTED: return "uncommitted";
        case COMMITTED: return "committed";
        case ROLLED_BACK: return "rolled_back";
        case COMMITTING: return "committing";
        case ROLLING_BACK: return "rolling_back";
        default: return "bad_state";
    }
}

void Transaction::serialize(Core::Encoder& encoder) const {
    encoder.writeObjectHeader(TYPE.getName());
    encoder.writeInt64(m_timestamp);
    // Always set in practice; none is written, and refused by the reader,
    // rather than an id that was never there.
    if (m_transactionId) m_transactionId->serialize(encoder); else encoder.writeNone();
    encoder.writeEnd();
}

int32_t Transaction::deserialize(Core::Decoder& decoder) {
    if (EntryCodec::readHeader(decoder, TYPE) != 0) return -1;
    if (EntryCodec::readKept(decoder, &Core::Decoder::readInt64, m_timestamp) != 0) return -1;
    m_transactionId = new Core::ResourceId();
    if (m_transactionId->deserialize(decoder) != 0) return -1;
    return decoder.decodeSequenceEnd() == 0 ? 0 : -1;
}

void Transaction::streamOut(std::ostream& out, Core::Format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<Transaction>\n";
    Core::writeIndent(out, indent);
    out << "\t<transaction_id> ";
    if (m_transactionId) out << m_transactionId->toString(); else out << "null";
    out << " </transaction_id>\n";
    Core::writeIndent(out, indent);
    out << "\t<state> " << getStateAsString(m_state) << " </state>\n";
    Core::writeIndent(out, indent);
    out << "\t<timestamp> " << m_timestamp << " </timestamp>\n";
    Core::writeIndent(out, indent);
    out << "</Transaction>";
}
