#include "common/space/main/index/PrimaryTreeIndex.h"

#include "common/space/main/UniqueTuple.h"

PrimaryTreeIndex::PrimaryTreeIndex() = default;

PrimaryTreeIndex::PrimaryTreeIndex(Core::IndexDef* def) : TreeIndex(def) {}

PrimaryTreeIndex::~PrimaryTreeIndex() = default;

IndexKey PrimaryTreeIndex::keyOf(StoredEntry* entry) const {
    return IndexKey(entry ? entry->getValueTuple() : nullptr);
}

void PrimaryTreeIndex::insert(StoredEntry* entry) {
    if (!entry) return;
    m_map.put(keyOf(entry), Core::Ref<StoredEntry>::share(entry));
}

void PrimaryTreeIndex::erase(StoredEntry* entry) {
    if (!entry) return;
    if (Node* node = m_map.exact(keyOf(entry))) m_map.eraseNode(node);
}

IndexIter PrimaryTreeIndex::find(StoredEntry* entry) {
    return IndexIter(new Holder(at(m_map.exact(keyOf(entry)))));
}

IndexIter PrimaryTreeIndex::find(Core::Tuple* tuple) {
    return IndexIter(new Holder(at(m_map.exact(keyOf(tuple)))));
}

ConstIndexIter PrimaryTreeIndex::find(StoredEntry* entry) const {
    return ConstIndexIter(new ConstHolder(at(m_map.exact(keyOf(entry)))));
}

ConstIndexIter PrimaryTreeIndex::find(Core::Tuple* tuple) const {
    return ConstIndexIter(new ConstHolder(at(m_map.exact(keyOf(tuple)))));
}

IndexIter PrimaryTreeIndex::findNext(UniqueTuple* row) {
    return IndexIter(new Holder(nextOf(IndexKey(row, m_indexDef.get()), true)));
}

IndexIter PrimaryTreeIndex::findPrevious(UniqueTuple* row) {
    return IndexIter(new Holder(nextOf(IndexKey(row, m_indexDef.get()), false)));
}
