#include "common/space/main/index/PrimaryHashIndex.h"

#include "common/space/main/UniqueTuple.h"

PrimaryHashIndex::PrimaryHashIndex() { m_map.setOrderedChains(true); }

PrimaryHashIndex::PrimaryHashIndex(Core::IndexDef* def) : HashIndex(def) {
    m_map.setOrderedChains(true);
}

PrimaryHashIndex::~PrimaryHashIndex() { m_map.clear(); }

PrimaryHashIndex::Iter PrimaryHashIndex::exact(const IndexKey& key) const {
    Iter it;
    m_map.find(it, key);
    return it;
}

PrimaryHashIndex::Iter PrimaryHashIndex::near(const IndexKey& key) const {
    Iter it;
    m_map.findNear(it, key);
    return it;
}

void PrimaryHashIndex::insert(StoredEntry* entry) {
    if (!entry) return;
    m_map.insert(IndexKey(entry->getValueTuple()), Core::Ref<StoredEntry>::share(entry));
}

StoredEntry* PrimaryHashIndex::get(Core::Tuple* tuple) const {
    const Core::Ref<StoredEntry>* found = m_map.find(IndexKey(tuple));
    return found ? found->get() : nullptr;
}

void PrimaryHashIndex::erase(StoredEntry* entry) {
    if (!entry) return;
    Iter it = exact(IndexKey(entry->getValueTuple()));
    m_map.erase(it);
}

void PrimaryHashIndex::clear() { m_map.clear(); }

IndexIter PrimaryHashIndex::find(StoredEntry* entry) {
    return IndexIter(new Holder(exact(IndexKey(entry ? entry->getValueTuple() : nullptr))));
}

IndexIter PrimaryHashIndex::find(Core::Tuple* tuple) {
    return IndexIter(new Holder(exact(IndexKey(tuple))));
}

ConstIndexIter PrimaryHashIndex::find(StoredEntry* entry) const {
    return ConstIndexIter(new ConstHolder(exact(IndexKey(entry ? entry->getValueTuple() : nullptr))));
}

ConstIndexIter PrimaryHashIndex::find(Core::Tuple* tuple) const {
    return ConstIndexIter(new ConstHolder(exact(IndexKey(tuple))));
}

void PrimaryHashIndex::rangeFind(Iter& first, Iter& last, const IndexKey& key, long& count) const {
    count = 0;
    first = exact(key);
    last = first;
    while (!last.isEnd()) {
        ++count;
        ++last;
        if (last.isEnd()) break;
        // Stops at the first entry whose key values differ from key's.
        IndexKey following(last.value().get(), m_indexDef.get());
        if (key.compare(following) != 0) break;
    }
}

void PrimaryHashIndex::find(IndexIter& first, IndexIter& last, const IndexKey& key, long& count) {
    Iter a;
    Iter b;
    rangeFind(a, b, key, count);
    first.setHolder(new Holder(a));
    last.setHolder(new Holder(b));
}

void PrimaryHashIndex::find(ConstIndexIter& first, ConstIndexIter& last, const IndexKey& key,
                            long& count) const {
    Iter a;
    Iter b;
    rangeFind(a, b, key, count);
    first.setHolder(new ConstHolder(a));
    last.setHolder(new ConstHolder(b));
}

IndexIter PrimaryHashIndex::findNear(Core::Tuple* tuple) {
    return IndexIter(new Holder(near(IndexKey(tuple))));
}

ConstIndexIter PrimaryHashIndex::findNear(Core::Tuple* tuple) const {
    return ConstIndexIter(new ConstHolder(near(IndexKey(tuple))));
}

IndexIter PrimaryHashIndex::findNear(StoredEntry* entry) {
    return findNear(entry ? entry->getValueTuple() : nullptr);
}

ConstIndexIter PrimaryHashIndex::findNear(StoredEntry* entry) const {
    return findNear(entry ? entry->getValueTuple() : nullptr);
}

IndexIter PrimaryHashIndex::findNext(UniqueTuple* row) {
    IndexKey key(row ? row->getTuple() : nullptr);
    Iter it = near(key);
    if (it.isEnd()) return IndexIter(new Holder(it));
    // The row's entry is still there: the next one follows it.
    if (it.key().compare(key) == 0) ++it;
    return IndexIter(new Holder(it));
}

IndexIter PrimaryHashIndex::findPrevious(UniqueTuple*) { return end(); }

IndexIter PrimaryHashIndex::begin() {
    Iter it;
    m_map.begin(it);
    return IndexIter(new Holder(it));
}

IndexIter PrimaryHashIndex::end() { return IndexIter(new Holder(Iter())); }

ConstIndexIter PrimaryHashIndex::begin() const {
    Iter it;
    m_map.begin(it);
    return ConstIndexIter(new ConstHolder(it));
}

ConstIndexIter PrimaryHashIndex::end() const { return ConstIndexIter(new ConstHolder(Iter())); }

void PrimaryHashIndex::erase(IndexIter& pos) {
    Holder* holder = dynamic_cast<Holder*>(pos.getHolder());
    if (!holder || holder->isEnd()) return;
    if (!holder->isValid()) {
        // Taken before the table was rebuilt: its bucket links are stale.
        Iter it = exact(holder->getKey());
        m_map.erase(it);
        return;
    }
    m_map.erase(holder->getIter());
}
