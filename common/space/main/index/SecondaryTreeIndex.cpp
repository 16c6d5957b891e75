#include "common/space/main/index/SecondaryTreeIndex.h"

#include "common/space/main/UniqueTuple.h"

SecondaryTreeIndex::SecondaryTreeIndex() = default;

SecondaryTreeIndex::SecondaryTreeIndex(Core::IndexDef* def) : TreeIndex(def) {}

SecondaryTreeIndex::~SecondaryTreeIndex() = default;

void SecondaryTreeIndex::insert(StoredEntry* entry) {
    if (!entry) return;
    m_map.put(keyOf(entry), Core::Ref<StoredEntry>::share(entry));
}

void SecondaryTreeIndex::insert(StoredEntry* entry, const IndexKey& key) {
    if (entry) m_map.put(key, Core::Ref<StoredEntry>::share(entry));
}

void SecondaryTreeIndex::erase(StoredEntry* entry) {
    if (!entry) return;
    if (Node* node = m_map.exact(keyOf(entry))) m_map.eraseNode(node);
}

IndexIter SecondaryTreeIndex::find(StoredEntry*) { return end(); }

IndexIter SecondaryTreeIndex::find(Core::Tuple*) { return end(); }

ConstIndexIter SecondaryTreeIndex::find(StoredEntry*) const { return end(); }

ConstIndexIter SecondaryTreeIndex::find(Core::Tuple*) const { return end(); }

IndexIter SecondaryTreeIndex::findNext(UniqueTuple* row) {
    return IndexIter(new Holder(nextOf(IndexKey(row, m_indexDef.get()), true)));
}

IndexIter SecondaryTreeIndex::findPrevious(UniqueTuple* row) {
    return IndexIter(new Holder(nextOf(IndexKey(row, m_indexDef.get()), false)));
}
