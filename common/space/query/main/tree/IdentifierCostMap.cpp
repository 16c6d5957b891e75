#include "common/space/query/main/tree/IdentifierCostMap.h"

#include <ostream>

#include "common/space/query/main/cost/RangeCost.h"

const Core::Type IdentifierCostMap::TYPE("IdentifierCostMap");

IdentifierCostMap::IdentifierCostMap() = default;

IdentifierCostMap::~IdentifierCostMap() = default;

namespace {

// Only a single-field comparison with the equal operator counts; a BETWEEN,
// IN or LIKE cost never does, whatever it tests.
const RangeCost* asEqual(const QueryCost* cost) {
    const RangeCost* range = dynamic_cast<const RangeCost*>(cost);
    return range && range->getOpType() == RangeCost::EQ ? range : nullptr;
}

}  // namespace

void IdentifierCostMap::addIdentifier(const Core::StringValue& name, QueryCost* cost) {
    Core::Ref<QueryCostList>* list = find(name);
    if (!list) {
        insert(name, Core::Ref<QueryCostList>(new QueryCostList()));
        list = find(name);
    }
    (*list)->append(cost);
}

Core::Ref<QueryCostList> IdentifierCostMap::getCostList(const Core::StringValue& name) const {
    const Core::Ref<QueryCostList>* list = find(name);
    return list ? *list : Core::Ref<QueryCostList>();
}

Core::Ref<QueryCostList> IdentifierCostMap::getEqualNodes(const Core::StringValue& name) const {
    const Core::Ref<QueryCostList>* list = find(name);
    if (!list) return Core::Ref<QueryCostList>();
    Core::Ref<QueryCostList> result(new QueryCostList());
    for (const Core::Ref<QueryCost>& cost : **list) {
        if (asEqual(cost.get())) result->push_back(cost);
    }
    return result;
}

Core::Ref<QueryCost> IdentifierCostMap::getFirstEqualNode(const Core::StringValue& name) const {
    const Core::Ref<QueryCostList>* list = find(name);
    if (!list) return Core::Ref<QueryCost>();
    for (const Core::Ref<QueryCost>& cost : **list) {
        if (asEqual(cost.get())) return cost;
    }
    return Core::Ref<QueryCost>();
}

void IdentifierCostMap::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<IdentifierCostMap>\n";
    for (ConstIter it = begin(); it != end(); ++it) {
        Core::writeIndent(out, indent);
        out << "\t<entry>\n";
        Core::writeIndent(out, indent);
        out << "\t\t<key>" << it.key() << "</key>\n";
        it.value()->streamOut(out, format, indent + 2);
        out << '\n';
        Core::writeIndent(out, indent);
        out << "\t</entry>\n";
    }
    Core::writeIndent(out, indent);
    out << "</IdentifierCostMap>";
}
