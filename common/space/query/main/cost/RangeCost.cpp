#include "common/space/query/main/cost/RangeCost.h"

#include <ostream>

const Core::Type RangeCost::TYPE("RangeCost");

RangeCost::RangeCost() : m_opType(EQ) {}

RangeCost::~RangeCost() = default;

void RangeCost::setValue(const Core::Value& value) {
    m_value = value;
    m_value.setBound(value.getBound());
}

const char* RangeCost::getOpTypeAsStr(int32_t opType) {
    static const char* const NAMES[] = {"GT", "GTE", "LT", "LTE", "EQ", "NEQ", "IS", "ISN"};
    return opType >= 0 && opType <= ISN ? NAMES[opType] : "unknown";
}

void RangeCost::streamOut(std::ostream& out, Core::Format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<RangeCost";
    streamOutCommon(out);
    out << " grouped='" << (m_grouped ? "true" : "false") << "'>\n";
    Core::writeIndent(out, indent);
    out << "\t<identifier>" << m_identifier << "</identifier>\n";
    Core::writeIndent(out, indent);
    out << "\t<op>" << getOpTypeAsStr(m_opType) << "</op>\n";
    Core::writeIndent(out, indent);
    out << "\t<value type='" << m_value.getTypeAsString() << "' bound='" << m_value.getBound()
        << "'>";
    m_value.streamOut(out, Core::FORMAT_EXPANDED, 0);
    out << "</value>\n";
    Core::writeIndent(out, indent);
    out << "</RangeCost>";
}
