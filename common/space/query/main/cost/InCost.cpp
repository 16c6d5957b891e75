#include "common/space/query/main/cost/InCost.h"

#include <ostream>

#include "common/space/main/index/HashIndex.h"
#include "common/space/main/index/IndexList.h"
#include "common/space/main/index/SecondaryHashIndex.h"
#include "common/space/main/index/SecondaryTreeIndex.h"
#include "common/space/main/index/TreeIndex.h"
#include "common/space/query/main/result/ComputedResult.h"

const Core::Type InCost::TYPE("InCost");

InCost::InCost() = default;

InCost::InCost(const Core::StringValue& field, Core::Set* values)
    : m_field(field), m_values(Core::Ref<Core::Set>::share(values)) {}

InCost::~InCost() = default;

Index* InCost::getIndexToUse(IndexList* indexes) const {
    Index* candidate = nullptr;
    if (!indexes) return nullptr;
    for (const Core::Ref<Index>& ref : *indexes) {
        Index* index = ref.get();
        if (firstFieldOf(index) != m_field) continue;
        if (dynamic_cast<HashIndex*>(index)) {
            if (index->getIndexDef()->getFieldCount() == 1) return index;
        } else if (dynamic_cast<TreeIndex*>(index)) {
            candidate = index;
        }
    }
    return candidate;
}

Core::Ref<Core::Exception> InCost::getResult(Core::Ref<QueryResult>& result, Index* sortIndex,
                                             IndexList* indexes, Core::TupleDef* tupleDef) {
    Index* index = m_field.isEmpty() || !m_values ? nullptr : getIndexToUse(indexes);
    if (!index) {
        fullScan(result, sortIndex);
        return Core::Ref<Core::Exception>();
    }
    Core::Ref<ComputedResult> computed(new ComputedResult(index));
    const bool isHash = dynamic_cast<HashIndex*>(index) != nullptr;
    // A secondary index's keys are those of the computed set's own index
    // (same definition, same kind): they are filed as they are.
    const bool sameKeys = dynamic_cast<SecondaryTreeIndex*>(index) || dynamic_cast<SecondaryHashIndex*>(index);
    const Core::Set* values = m_values.get();
    for (Core::CollectionConstIter it = values->begin(); it != values->end(); ++it) {
        Core::Value value = *it;
        if (tupleDef) {
            const Core::FieldDef* field = tupleDef->getFieldDef(m_field);
            const int32_t target = field ? static_cast<int32_t>(field->getType()) : Core::TYPE_NONE;
            if (value.getType() != target) {
                value = convert(value, m_field, tupleDef, m_moduleName, "getResult", "cast");
                // Not convertible: no entry of the field can equal it.
                if (value.getType() != target) continue;
            }
        }
        Core::Ref<Core::Vector> key(new Core::Vector());
        key->getContainer().push_back(value);
        key->getContainer().back().setBound(Core::Value::BOUND_NONE);
        if (isHash) {
            Core::Value any;
            any.cast(Core::TYPE_ANY);
            key->getContainer().push_back(any);
        }
        IndexIter first, last;
        long count = 0;
        index->find(first, last, IndexKey(key.get()), count);
        for (IndexIter pos = first; pos != last; pos.next()) {
            if (sameKeys)
                computed->addResult(pos.getValue(), pos.getKey());
            else
                computed->addResult(pos.getValue());
        }
    }
    result = computed;
    return Core::Ref<Core::Exception>();
}

void InCost::streamOut(std::ostream& out, Core::Format, int indent) const {
    streamOutEmpty(out, indent, "InCost");
}
