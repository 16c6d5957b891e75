#include "common/space/query/main/cost/QueryCost.h"

#include <ostream>

const Core::Type QueryCost::TYPE("QueryCost");

QueryCost::QueryCost() : m_indexable(false), m_grouped(false) {}

QueryCost::~QueryCost() = default;

bool QueryCost::isIndexable() const { return false; }

bool QueryCost::isGrouped() const { return false; }

void QueryCost::streamOutCommon(std::ostream& out) const {
    out << " module='" << m_moduleName << "' indexable='" << (isIndexable() ? "true" : "false")
        << "'";
}

void QueryCost::streamOut(std::ostream& out, Core::Format, int indent) const {
    Core::writeIndent(out, indent);
    out << '<' << getCommonType().getName();
    streamOutCommon(out);
    out << "/>";
}
