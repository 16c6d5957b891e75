#include "common/space/query/main/tree/QueryCostList.h"

#include <ostream>

const Core::Type QueryCostList::TYPE("QueryCostList");

QueryCostList::QueryCostList() = default;

QueryCostList::~QueryCostList() = default;

bool QueryCostList::append(QueryCost* cost) {
    if (!cost) return false;
    push_back(Core::Ref<QueryCost>::share(cost));
    return true;
}

void QueryCostList::push_back_all(const QueryCostList* other) {
    if (!other) return;
    // Counted first: appending to this list while walking it (other == this)
    // would never end.
    const uint64_t count = other->size();
    for (uint64_t i = 0; i < count; ++i) {
        const Core::Ref<QueryCost>& cost = (*other)[i];
        if (!cost->isGrouped()) push_back(cost);
    }
}

Core::Ref<QueryCostList> QueryCostList::filterUnGrouped() const {
    Core::Ref<QueryCostList> result(new QueryCostList());
    result->push_back_all(this);
    return result;
}

Core::Ref<QueryCostList> QueryCostList::copy() const {
    Core::Ref<QueryCostList> result(new QueryCostList());
    for (const Core::Ref<QueryCost>& cost : *this) result->push_back(cost);
    return result;
}

void QueryCostList::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<QueryCostList>\n";
    for (const Core::Ref<QueryCost>& cost : *this) {
        cost->streamOut(out, format, indent + 1);
        out << '\n';
    }
    Core::writeIndent(out, indent);
    out << "</QueryCostList>";
}
