#include "common/space/query/main/cost/RangeGroupCost.h"

#include <ostream>

#include "common/space/main/index/Index.h"
#include "common/space/query/main/cost/BetweenCost.h"
#include "common/space/query/main/cost/RangeCost.h"
#include "common/space/query/main/result/QueryResult.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "core/system/Log.h"

const Core::Type RangeGroupCost::TYPE("RangeGroupCost");

RangeGroupCost::RangeGroupCost(Index* index) : m_index(index), m_members(new QueryCostList()) {}

RangeGroupCost::~RangeGroupCost() = default;

void RangeGroupCost::complete(QueryCost* last) {
    for (const Core::Ref<QueryCost>& member : *m_members)
        if (RangeCost* range = dynamic_cast<RangeCost*>(member.get())) range->takeIntoGroup();
    if (!last) return;
    m_members->append(last);
    if (RangeCost* range = dynamic_cast<RangeCost*>(last)) range->takeIntoGroup();
    if (BetweenCost* between = dynamic_cast<BetweenCost*>(last)) between->takeIntoGroup();
}

Core::Ref<RangeGroupCost> RangeGroupCost::copy() const {
    Core::Ref<RangeGroupCost> group(new RangeGroupCost(m_index));
    group->setModuleName(m_moduleName);
    group->m_members = m_members->copy();
    return group;
}

Core::Ref<Core::Exception> RangeGroupCost::getResult(Core::Ref<QueryResult>& result, Index*, IndexList*,
                                                     Core::TupleDef* tupleDef) {
    if (!m_index || m_members->empty()) return Core::Ref<Core::Exception>();
    Core::Vector key;
    const uint64_t n = m_members->size();
    for (uint64_t i = 0; i + 1 < n; ++i) {
        const RangeCost* range = dynamic_cast<const RangeCost*>((*m_members)[i].get());
        if (!range) return XQ_ERROR(QueryErrors::BAD_QUERY, Core::StringValue());
        key.getContainer().push_back(range->getValue(tupleDef));
        key.getContainer().back().setBound(Core::Value::BOUND_NONE);
    }
    QueryCost* last = (*m_members)[n - 1].get();
    Core::Ref<QueryResult> plan;
    if (const RangeCost* range = dynamic_cast<const RangeCost*>(last)) {
        key.getContainer().push_back(range->getValue(tupleDef));
        plan = RangeCost::scan(m_index, key, range->getOpType(), m_moduleName, false);
        if (!plan)
            XQ_LOG(m_moduleName, Core::LogDefs::FINEST,
                   "unknown operation " << RangeCost::getOpTypeAsStr(range->getOpType()));
    } else if (const BetweenCost* between = dynamic_cast<const BetweenCost*>(last)) {
        plan = BetweenCost::scan(m_index, key, between->getLeftValue(tupleDef), between->isLeftInclusive(),
                                 between->getRightValue(tupleDef), between->isRightInclusive());
    }
    if (!plan) return Core::Ref<Core::Exception>();
    plan->setNeedsEval(false);
    result = plan;
    return Core::Ref<Core::Exception>();
}

void RangeGroupCost::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<RangeGroupCost>\n";
    if (m_index && m_index->getIndexDef())
        out << "\t<index_to_use> " << m_index->getIndexDef()->getName() << " </index_to_use>\n";
    Core::writeIndent(out, indent);
    out << "\t<index_values>\n";
    for (const Core::Ref<QueryCost>& member : *m_members) {
        member->streamOut(out, format, indent + 1);
        out << '\n';
    }
    Core::writeIndent(out, indent);
    out << "\t</index_values>\n";
    Core::writeIndent(out, indent);
    out << "</RangeGroupCost>";
}
