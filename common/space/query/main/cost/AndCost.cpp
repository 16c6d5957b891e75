#include "common/space/query/main/cost/AndCost.h"

#include <ostream>

const Core::Type AndCost::TYPE("AndCost");

AndCost::AndCost() : m_isFalse(true) {}

AndCost::AndCost(const Core::Ref<QueryCostList>& costs) : m_costList(costs), m_isFalse(false) {}

AndCost::~AndCost() = default;

void AndCost::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<AndCost";
    streamOutCommon(out);
    out << ">\n";
    if (m_isFalse) {
        Core::writeIndent(out, indent);
        out << "\t<is_false> true </is_false>\n";
    } else if (m_costList) {
        m_costList->streamOut(out, format, indent + 1);
        out << '\n';
    }
    Core::writeIndent(out, indent);
    out << "</AndCost>";
}
