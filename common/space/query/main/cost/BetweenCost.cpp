#include "common/space/query/main/cost/BetweenCost.h"

#include <ostream>

#include "common/space/main/index/IndexList.h"
#include "common/space/main/index/TreeIndex.h"
#include "common/space/query/main/result/IndexScanResult.h"

const Core::Type BetweenCost::TYPE("BetweenCost");

BetweenCost::BetweenCost() : m_indexToUse(nullptr), m_leftInclusive(false), m_rightInclusive(false) {}

BetweenCost::~BetweenCost() = default;

void BetweenCost::setLeftValue(const Core::Value& value) {
    m_leftValue = value;
    m_leftValue.setBound(value.getBound());
}

void BetweenCost::setRightValue(const Core::Value& value) {
    m_rightValue = value;
    m_rightValue.setBound(value.getBound());
}

bool BetweenCost::canUseIndex(Core::IndexDef::IndexType type) const {
    return m_indexable && type != Core::IndexDef::HASH_INDEX;
}

void BetweenCost::takeIntoGroup() {
    m_grouped = true;
    m_indexToUse = nullptr;
}

Index* BetweenCost::getIndexToUse(IndexList* indexes) const {
    Index* candidate = nullptr;
    if (!indexes) return nullptr;
    for (const Core::Ref<Index>& ref : *indexes)
        if (dynamic_cast<TreeIndex*>(ref.get()) && firstFieldOf(ref.get()) == m_identifier)
            candidate = ref.get();
    return candidate;
}

Core::Value BetweenCost::getLeftValue(Core::TupleDef* tupleDef) const {
    return convert(m_leftValue, m_identifier, tupleDef, m_moduleName, "getLeftValue", "Cast");
}

Core::Value BetweenCost::getRightValue(Core::TupleDef* tupleDef) const {
    return convert(m_rightValue, m_identifier, tupleDef, m_moduleName, "getRightValue", "Cast");
}

Core::Ref<QueryResult> BetweenCost::scan(Index* index, const Core::Vector& prefix, const Core::Value& lower,
                                         bool lowerInclusive, const Core::Value& upper,
                                         bool upperInclusive) {
    Core::Ref<Core::Vector> lowKey(new Core::Vector());
    lowKey->getContainer() = prefix.getContainer();
    lowKey->getContainer().push_back(lower);
    lowKey->getContainer().back().setBound(lowerInclusive ? Core::Value::BOUND_INCLUSIVE_LOWER
                                                          : Core::Value::BOUND_EXCLUSIVE_LOWER);
    Core::Ref<Core::Vector> highKey(new Core::Vector());
    highKey->getContainer() = prefix.getContainer();
    highKey->getContainer().push_back(upper);
    highKey->getContainer().back().setBound(upperInclusive ? Core::Value::BOUND_INCLUSIVE_UPPER
                                                           : Core::Value::BOUND_EXCLUSIVE_UPPER);
    IndexIter begin, unused, first, end;
    long c1 = 0;
    long c2 = 0;
    index->find(begin, unused, IndexKey(lowKey.get()), c1);
    index->find(first, end, IndexKey(highKey.get()), c2);
    // Ends the wrong way round (a lower end above the upper one, or one
    // value with an exclusive end): the begin lies at or after the end, and
    // a walk from it would never meet the end. Nothing is in such a range.
    if (begin.isEnd() || (!end.isEnd() && begin.getKey().compare(end.getKey()) >= 0))
        return Core::Ref<QueryResult>(new IndexScanResult(end, end, 0, Core::Value::BOUND_NONE, index));
    return Core::Ref<QueryResult>(new IndexScanResult(begin, end, c1 + c2 - static_cast<long>(index->size()),
                                                      Core::Value::BOUND_NONE, index));
}

Core::Ref<Core::Exception> BetweenCost::getResult(Core::Ref<QueryResult>& result, Index* sortIndex,
                                                  IndexList* indexes, Core::TupleDef* tupleDef) {
    if (!m_indexToUse) m_indexToUse = getIndexToUse(indexes);
    if (!m_indexToUse) {
        fullScan(result, sortIndex);
        return Core::Ref<Core::Exception>();
    }
    result = scan(m_indexToUse, Core::Vector(), getLeftValue(tupleDef), m_leftInclusive,
                  getRightValue(tupleDef), m_rightInclusive);
    result->setNeedsEval(false);
    return Core::Ref<Core::Exception>();
}

namespace {

void streamOutEnd(std::ostream& out, const char* tag, const Core::Value& v, bool inclusive, int indent) {
    Core::writeIndent(out, indent);
    out << "\t<" << tag << " inclusive='" << (inclusive ? "true" : "false") << "' type='"
        << v.getTypeAsString() << "'> " << v << " </" << tag << ">\n";
}

}  // namespace

void BetweenCost::streamOut(std::ostream& out, Core::Format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<BetweenCost>\n";
    Core::writeIndent(out, indent);
    out << "\t<indexable>" << (m_indexable ? "true" : "false") << "</indexable>\n";
    Core::writeIndent(out, indent);
    out << "\t<grouped>" << (m_grouped ? "true" : "false") << "</grouped>\n";
    if (m_indexToUse && m_indexToUse->getIndexDef())
        out << "\t<index_to_use> " << m_indexToUse->getIndexDef()->getName() << "</index_to_use>\n";
    Core::writeIndent(out, indent);
    out << "\t<identifier> " << m_identifier << " </identifier>\n";
    streamOutEnd(out, "left-value", m_leftValue, m_leftInclusive, indent);
    streamOutEnd(out, "right-value", m_rightValue, m_rightInclusive, indent);
    Core::writeIndent(out, indent);
    out << "</BetweenCost>";
}
