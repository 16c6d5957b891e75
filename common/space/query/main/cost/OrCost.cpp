#include "common/space/query/main/cost/OrCost.h"

#include <ostream>

#include "common/space/main/index/Index.h"
#include "common/space/query/main/result/QueryResultList.h"

const Core::Type OrCost::TYPE("OrCost");

OrCost::OrCost() : m_isTrue(true) {}

OrCost::OrCost(const Core::Ref<QueryCostList>& costs) : m_costList(costs), m_isTrue(false) {}

OrCost::~OrCost() = default;

Core::Ref<Core::Exception> OrCost::getResult(Core::Ref<QueryResult>& result, Index* sortIndex,
                                             IndexList* indexes, Core::TupleDef* tupleDef) {
    if (m_isTrue || !m_costList) {
        fullScan(result, sortIndex);
        return Core::Ref<Core::Exception>();
    }
    const int64_t limit = static_cast<int64_t>(sortIndex->size());
    Core::Ref<QueryResultList> list(new QueryResultList());
    result = list;
    for (const Core::Ref<QueryCost>& cost : *m_costList) {
        Core::Ref<QueryResult> tmp;
        Core::Ref<Core::Exception> err = cost->getResult(tmp, sortIndex, indexes, tupleDef);
        if (err) return XQ_TRACE(err);
        // An alternative that built nothing would drop its entries: scan all.
        if (!tmp) {
            fullScan(result, sortIndex);
            break;
        }
        list->append(tmp.get());
        if (list->getSize() >= limit) {
            fullScan(result, sortIndex);
            break;
        }
    }
    return Core::Ref<Core::Exception>();
}

void OrCost::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<OrCost>\n";
    if (m_isTrue) {
        Core::writeIndent(out, indent);
        out << "\t<is_true> true </is_true>\n";
    } else if (m_costList) {
        for (const Core::Ref<QueryCost>& cost : *m_costList) {
            cost->streamOut(out, format, indent + 1);
            out << '\n';
        }
    }
    Core::writeIndent(out, indent);
    out << "</OrCost>";
}
