#include "common/space/query/main/cost/InCost.h"

#include <ostream>

const Core::Type InCost::TYPE("InCost");

InCost::InCost() = default;

InCost::InCost(const Core::StringValue& field, Core::Set* values)
    : m_field(field), m_values(Core::Ref<Core::Set>::share(values)) {}

InCost::~InCost() = default;

bool InCost::isIndexable() const { return !m_field.isEmpty() && m_values; }

void InCost::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<InCost";
    streamOutCommon(out);
    out << ">\n";
    Core::writeIndent(out, indent);
    out << "\t<identifier>" << m_field << "</identifier>\n";
    if (m_values) {
        m_values->streamOut(out, format, indent + 1);
        out << '\n';
    }
    Core::writeIndent(out, indent);
    out << "</InCost>";
}
