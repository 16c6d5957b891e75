#include "common/space/query/main/cost/RangeCost.h"

#include <ostream>
#include <sstream>

#include "common/space/main/index/HashIndex.h"
#include "common/space/main/index/IndexList.h"
#include "common/space/main/index/TreeIndex.h"
#include "common/space/query/main/result/IndexScanResult.h"
#include "common/space/query/main/result/QueryResultList.h"
#include "common/space/query/main/tree/QueryErrors.h"
#include "core/system/Log.h"

const Core::Type RangeCost::TYPE("RangeCost");

namespace {

// One range search of index for key with the last value's marker.
Core::Ref<IndexScanResult> range(Index* index, const Core::Vector& key, Core::Value::Bound marker,
                                 bool appendAny, long& count) {
    Core::Ref<Core::Vector> values(new Core::Vector());
    values->getContainer() = key.getContainer();
    values->getContainer().back().setBound(marker);
    if (appendAny) {
        Core::Value any;
        any.cast(Core::TYPE_ANY);
        values->getContainer().push_back(any);
    }
    IndexIter first;
    IndexIter last;
    index->find(first, last, IndexKey(values.get()), count);
    return Core::Ref<IndexScanResult>(new IndexScanResult(first, last, count, marker, index));
}

// The size lines of a plan, under the function that plans.
void logSize(const Core::StringValue& module, const char* what, long count) {
    if (!Core::Log::isEnabled(module, Core::LogDefs::FINEST)) return;
    std::ostringstream text;
    text << what << " size=" << count;
    Core::Log::write(module, Core::LogDefs::FINEST, XQ_FILE, __LINE__, "getResult", text.str());
}

}  // namespace

RangeCost::RangeCost() : m_indexToUse(nullptr), m_opType(EQ) {}

RangeCost::~RangeCost() = default;

void RangeCost::setValue(const Core::Value& value) {
    m_value = value;
    m_value.setBound(value.getBound());
}

const char* RangeCost::getOpTypeAsStr(int32_t opType) {
    static const char* const NAMES[] = {"GT", "GTE", "LT", "LTE", "EQ", "NEQ", "IS", "ISN"};
    return opType >= 0 && opType <= ISN ? NAMES[opType] : "unknown optype for RangeNode";
}

bool RangeCost::canUseIndex(Core::IndexDef::IndexType type) const {
    return m_indexable && (type != Core::IndexDef::HASH_INDEX || m_opType == EQ);
}

void RangeCost::takeIntoGroup() {
    m_grouped = true;
    m_indexToUse = nullptr;
}

Index* RangeCost::getIndexToUse(IndexList* indexes) const {
    Index* candidate = nullptr;
    if (!indexes) return nullptr;
    for (const Core::Ref<Index>& ref : *indexes) {
        Index* index = ref.get();
        if (firstFieldOf(index) != m_identifier) continue;
        if (dynamic_cast<HashIndex*>(index)) {
            if (index->getIndexDef()->getFieldCount() == 1 && (m_opType == EQ || m_opType == IS))
                return index;
        } else if (dynamic_cast<TreeIndex*>(index)) {
            candidate = index;
        }
    }
    return candidate;
}

Core::Value RangeCost::getValue(Core::TupleDef* tupleDef) const {
    if (!tupleDef || m_value.isNone()) return m_value;
    return convert(m_value, m_identifier, tupleDef, m_moduleName, "getValue", "Cast");
}

Core::Ref<QueryResult> RangeCost::scan(Index* index, const Core::Vector& key, int32_t op,
                                       const Core::StringValue& module, bool log) {
    long count = 0;
    Core::Ref<QueryResult> result;
    switch (op) {
        case GT:
        case GTE:
        case LT:
        case LTE: {
            static const Core::Value::Bound MARKERS[] = {
                Core::Value::BOUND_EXCLUSIVE_LOWER, Core::Value::BOUND_INCLUSIVE_LOWER,
                Core::Value::BOUND_EXCLUSIVE_UPPER, Core::Value::BOUND_INCLUSIVE_UPPER};
            result = range(index, key, MARKERS[op], false, count);
            if (log) logSize(module, getOpTypeAsStr(op), count);
            break;
        }
        case EQ:
        case IS:
            // A hash index expects one value per field and the trailing one.
            result = range(index, key, Core::Value::BOUND_NONE, dynamic_cast<HashIndex*>(index) != nullptr,
                           count);
            if (log) logSize(module, "EQ", count);
            break;
        case NEQ:
        case ISN: {
            Core::Ref<QueryResultList> list(new QueryResultList());
            list->append(range(index, key, Core::Value::BOUND_EXCLUSIVE_UPPER, false, count).get());
            if (log) logSize(module, "NEQ LT", count);
            list->append(range(index, key, Core::Value::BOUND_EXCLUSIVE_LOWER, false, count).get());
            if (log) logSize(module, "NEQ GT", count);
            result = list;
            break;
        }
        default: break;
    }
    return result;
}

Core::Ref<Core::Exception> RangeCost::getResult(Core::Ref<QueryResult>& result, Index* sortIndex,
                                                IndexList* indexes, Core::TupleDef* tupleDef) {
    if (!m_indexToUse) m_indexToUse = getIndexToUse(indexes);
    if (!m_indexToUse) {
        fullScan(result, sortIndex);
        return Core::Ref<Core::Exception>();
    }
    Core::Vector key;
    key.getContainer().push_back(getValue(tupleDef));
    Core::Ref<QueryResult> plan = scan(m_indexToUse, key, m_opType, m_moduleName, true);
    if (!plan)
        return XQ_ERROR(QueryErrors::BAD_QUERY,
                        Core::StringValue("unknown operation ") + getOpTypeAsStr(m_opType));
    plan->setNeedsEval(false);
    result = plan;
    return Core::Ref<Core::Exception>();
}

void RangeCost::streamOut(std::ostream& out, Core::Format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<RangeCost>\n";
    Core::writeIndent(out, indent);
    out << "\t<indexable>" << (m_indexable ? "true" : "false") << "</indexable>\n";
    Core::writeIndent(out, indent);
    out << "\t<grouped>" << (m_grouped ? "true" : "false") << "</grouped>\n";
    if (m_indexToUse && m_indexToUse->getIndexDef())
        out << "\t<index_to_use> " << m_indexToUse->getIndexDef()->getName() << "</index_to_use>\n";
    if (m_indexable) {
        Core::writeIndent(out, indent);
        out << "\t<identifier> " << m_identifier << " </identifier>\n";
        Core::writeIndent(out, indent);
        out << "\t<value type='" << m_value.getTypeAsString() << "'> " << m_value << " </value>\n";
        Core::writeIndent(out, indent);
        out << "\t<opType> " << getOpTypeAsStr(m_opType) << " </opType>\n";
    }
    Core::writeIndent(out, indent);
    out << "</RangeCost>";
}
