#include "common/space/query/main/cost/LikeCost.h"

#include <ostream>
#include <string>

#include "common/space/main/index/IndexList.h"
#include "common/space/main/index/TreeIndex.h"
#include "common/space/query/main/result/IndexScanResult.h"

const Core::Type LikeCost::TYPE("LikeCost");

LikeCost::LikeCost() = default;

LikeCost::LikeCost(const Core::StringValue& field, const Core::StringValue& prefix)
    : m_field(field), m_prefix(prefix) {}

LikeCost::~LikeCost() = default;

Index* LikeCost::getIndexToUse(IndexList* indexes) const {
    if (m_field.isEmpty() || !indexes) return nullptr;
    for (const Core::Ref<Index>& ref : *indexes)
        if (dynamic_cast<TreeIndex*>(ref.get()) && firstFieldOf(ref.get()) == m_field) return ref.get();
    return nullptr;
}

namespace {

// The first position of the entries at or above text in index, and the
// estimated count from there on.
IndexIter from(Index* index, const std::string& text, long& count) {
    Core::Ref<Core::Vector> key(new Core::Vector());
    key->getContainer().push_back(Core::Value(text.c_str()));
    key->getContainer().back().setBound(Core::Value::BOUND_INCLUSIVE_LOWER);
    IndexIter first, last;
    index->find(first, last, IndexKey(key.get()), count);
    return first;
}

}  // namespace

Core::Ref<Core::Exception> LikeCost::getResult(Core::Ref<QueryResult>& result, Index* sortIndex,
                                               IndexList* indexes, Core::TupleDef*) {
    if (!m_indexToUse) m_indexToUse = Core::Ref<Index>::share(getIndexToUse(indexes));
    if (!m_indexToUse) {
        fullScan(result, sortIndex);
        return Core::Ref<Core::Exception>();
    }
    Index* index = m_indexToUse.get();
    const std::string prefix = m_prefix.str();
    long c1 = static_cast<long>(index->size());
    IndexIter lower = prefix.empty() ? index->begin() : from(index, prefix, c1);
    // The next prefix: the last byte below 0xFF raised by one and the 0xFF
    // bytes after it dropped; none (the index's end) when every byte is 0xFF.
    std::string upperText = prefix;
    while (!upperText.empty() && static_cast<unsigned char>(upperText.back()) == 0xFF) upperText.pop_back();
    long c2 = 0;
    IndexIter upper = index->end();
    if (!upperText.empty()) {
        upperText.back() = static_cast<char>(static_cast<unsigned char>(upperText.back()) + 1);
        upper = from(index, upperText, c2);
    }
    result = new IndexScanResult(lower, upper, c1 - c2, Core::Value::BOUND_NONE, index);
    result->setNeedsEval(false);
    return Core::Ref<Core::Exception>();
}

void LikeCost::streamOut(std::ostream& out, Core::Format, int indent) const {
    streamOutEmpty(out, indent, "LikeCost");
}
