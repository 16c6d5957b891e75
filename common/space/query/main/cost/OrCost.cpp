#include "common/space/query/main/cost/OrCost.h"

#include <ostream>

const Core::Type OrCost::TYPE("OrCost");

OrCost::OrCost() : m_isTrue(true) {}

OrCost::OrCost(const Core::Ref<QueryCostList>& costs) : m_costList(costs), m_isTrue(false) {}

OrCost::~OrCost() = default;

void OrCost::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<OrCost";
    streamOutCommon(out);
    out << ">\n";
    if (m_isTrue) {
        Core::writeIndent(out, indent);
        out << "\t<is_true> true </is_true>\n";
    } else if (m_costList) {
        m_costList->streamOut(out, format, indent + 1);
        out << '\n';
    }
    Core::writeIndent(out, indent);
    out << "</OrCost>";
}
