#include "common/space/query/main/cost/BetweenCost.h"

#include <ostream>

const Core::Type BetweenCost::TYPE("BetweenCost");

BetweenCost::BetweenCost() : m_leftInclusive(false), m_rightInclusive(false) {}

BetweenCost::~BetweenCost() = default;

void BetweenCost::setLeftValue(const Core::Value& value) {
    m_leftValue = value;
    m_leftValue.setBound(value.getBound());
}

void BetweenCost::setRightValue(const Core::Value& value) {
    m_rightValue = value;
    m_rightValue.setBound(value.getBound());
}

namespace {

void streamOutBound(std::ostream& out, const char* tag, const Core::Value& v, bool inclusive,
                    int indent) {
    Core::writeIndent(out, indent);
    out << "\t<" << tag << " type='" << v.getTypeAsString() << "' inclusive='"
        << (inclusive ? "true" : "false") << "'>";
    v.streamOut(out, Core::FORMAT_EXPANDED, 0);
    out << "</" << tag << ">\n";
}

}  // namespace

void BetweenCost::streamOut(std::ostream& out, Core::Format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<BetweenCost";
    streamOutCommon(out);
    out << " grouped='" << (m_grouped ? "true" : "false") << "'>\n";
    Core::writeIndent(out, indent);
    out << "\t<identifier>" << m_identifier << "</identifier>\n";
    streamOutBound(out, "left", m_leftValue, m_leftInclusive, indent);
    streamOutBound(out, "right", m_rightValue, m_rightInclusive, indent);
    Core::writeIndent(out, indent);
    out << "</BetweenCost>";
}
