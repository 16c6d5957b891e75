#include "common/space/query/main/cost/AndCost.h"

#include <ostream>

#include "common/space/main/index/HashIndex.h"
#include "common/space/main/index/IndexList.h"
#include "common/space/main/index/TreeIndex.h"
#include "common/space/query/main/cost/RangeGroupCost.h"
#include "common/space/query/main/result/ComputedResult.h"
#include "common/space/query/main/result/QueryResult.h"
#include "core/collection/StringList.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

const Core::Type AndCost::TYPE("AndCost");

AndCost::AndCost() : m_isFalse(true) {}

AndCost::AndCost(const Core::Ref<QueryCostList>& costs) : m_costList(costs), m_isFalse(false) {}

AndCost::~AndCost() = default;

namespace {

// The first cost filed under name, or null.
QueryCost* firstOf(IdentifierCostMap* map, const Core::StringValue& name) {
    Core::Ref<QueryCostList> list = map->getCostList(name);
    return list && !list->empty() ? (*list)[0].get() : nullptr;
}

}  // namespace

Core::Ref<Core::Exception> AndCost::simplifyCosts(QueryCostList* rest, IndexList* indexes,
                                                  IdentifierCostMap* tree, IdentifierCostMap* hash) {
    if (!indexes) return Core::Ref<Core::Exception>();
    for (const Core::Ref<Index>& ref : *indexes) {
        Index* index = ref.get();
        const Core::IndexDef* def = index->getIndexDef();
        const uint64_t n = def ? def->getFieldCount() : 0;
        if (dynamic_cast<TreeIndex*>(index)) {
            if (n == 0) continue;
            Core::Ref<RangeGroupCost> group(new RangeGroupCost(index));
            uint64_t i = 0;
            for (; i + 1 < n; ++i) {
                QueryCost* equal = firstOf(hash, (*def->getFieldNames())[i]);
                if (!equal) break;
                group->addMember(equal);
            }
            bool used = false;
            if (i + 1 == n) {
                const Core::StringValue& lastField = (*def->getFieldNames())[n - 1];
                Core::Ref<QueryCostList> list = hash->getCostList(lastField);
                if (list && !list->empty()) {
                    XQ_ASSERT(list->size() == 1);
                    Core::Ref<RangeGroupCost> copy = group->copy();
                    copy->complete((*list)[0].get());
                    rest->append(copy.get());
                    used = true;
                }
                Core::Ref<QueryCostList> ranges = tree->getCostList(lastField);
                if (ranges && ranges->size() == 1) {
                    group->complete((*ranges)[0].get());
                    rest->append(group.get());
                    used = true;
                } else if (ranges && ranges->size() == 2) {
                    Core::Ref<RangeGroupCost> copy = group->copy();
                    group->complete((*ranges)[0].get());
                    copy->complete((*ranges)[1].get());
                    rest->append(group.get());
                    rest->append(copy.get());
                    used = true;
                }
            }
            if (!used && !group->getMembers()->empty()) {
                group->complete(nullptr);
                rest->append(group.get());
            }
        } else if (dynamic_cast<HashIndex*>(index)) {
            Core::Ref<RangeGroupCost> group(new RangeGroupCost(index));
            bool all = n > 0;
            for (uint64_t i = 0; i < n; ++i) {
                QueryCost* equal = firstOf(hash, (*def->getFieldNames())[i]);
                if (!equal) {
                    all = false;
                    break;
                }
                group->addMember(equal);
            }
            if (all) {
                group->complete(nullptr);
                rest->append(group.get());
            }
        } else {
            return XQ_ERROR(Core::CoreErrors::UNHANDLED_ERROR, "Unknown index type");
        }
    }
    return Core::Ref<Core::Exception>();
}

Core::Ref<Core::Exception> AndCost::getResult(Core::Ref<QueryResult>& result, Index* sortIndex,
                                              IndexList* indexes, Core::TupleDef* tupleDef) {
    if (m_isFalse || !m_costList) {
        result = new ComputedResult(sortIndex);
        return Core::Ref<Core::Exception>();
    }
    Core::Ref<QueryCostList> rest(new QueryCostList());
    Core::Ref<IdentifierCostMap> hash(new IdentifierCostMap());
    Core::Ref<IdentifierCostMap> tree(new IdentifierCostMap());
    for (const Core::Ref<QueryCost>& cost : *m_costList) {
        if (!cost->isIndexable()) {
            rest->append(cost.get());
        } else if (cost->canUseIndex(Core::IndexDef::HASH_INDEX)) {
            XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "Adding cost to hash container " << cost->getIndexFieldName());
            hash->addIdentifier(cost->getIndexFieldName(), cost.get());
        } else {
            XQ_LOG(m_moduleName, Core::LogDefs::FINEST, "Adding cost to tree container " << cost->getIndexFieldName());
            tree->addIdentifier(cost->getIndexFieldName(), cost.get());
        }
    }
    Core::Ref<Core::Exception> err = simplifyCosts(rest.get(), indexes, tree.get(), hash.get());
    if (err) return XQ_TRACE(err);
    for (const Core::Ref<QueryCost>& cost : *m_costList)
        if (cost->isIndexable() && !cost->isGrouped()) rest->append(cost.get());
    m_costList = rest;

    Core::Ref<QueryResult> best;
    int counted = 0;
    for (const Core::Ref<QueryCost>& cost : *m_costList) {
        if (cost->isGrouped()) continue;
        ++counted;
        Core::Ref<QueryResult> tmp;
        err = cost->getResult(tmp, sortIndex, indexes, tupleDef);
        if (err) {
            if (best) result = best;
            return XQ_TRACE(err);
        }
        // A cost that built nothing offers nothing to choose.
        if (!tmp) continue;
        if (!best || tmp->getSize() < best->getSize()) best = tmp;
    }
    if (best) {
        best->setNeedsEval(counted > 1);
    } else {
        // No conjunct built a result: every entry is a candidate.
        fullScan(best, sortIndex);
    }
    result = best;
    return Core::Ref<Core::Exception>();
}

void AndCost::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<AndCost>\n";
    if (m_isFalse) {
        Core::writeIndent(out, indent);
        out << "\t<is_false> true </is_false>\n";
    } else if (m_costList) {
        for (const Core::Ref<QueryCost>& cost : *m_costList) {
            cost->streamOut(out, format, indent + 1);
            out << '\n';
        }
    }
    Core::writeIndent(out, indent);
    out << "</AndCost>";
}
