#include "common/space/query/main/cost/LikeCost.h"

#include <ostream>

const Core::Type LikeCost::TYPE("LikeCost");

LikeCost::LikeCost() = default;

LikeCost::LikeCost(const Core::StringValue& field, const Core::StringValue& prefix)
    : m_field(field), m_prefix(prefix) {}

LikeCost::~LikeCost() = default;

bool LikeCost::isIndexable() const { return !m_field.isEmpty(); }

void LikeCost::streamOut(std::ostream& out, Core::Format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<LikeCost";
    streamOutCommon(out);
    out << ">\n";
    Core::writeIndent(out, indent);
    out << "\t<identifier>" << m_field << "</identifier>\n";
    Core::writeIndent(out, indent);
    out << "\t<prefix>" << m_prefix << "</prefix>\n";
    Core::writeIndent(out, indent);
    out << "</LikeCost>";
}
