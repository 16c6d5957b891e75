#include "common/space/main/index/SecondaryHashIndex.h"

#include "common/space/main/UniqueTuple.h"
#include "common/space/main/index/SecondaryHashIndexConstIterHolder.h"
#include "common/space/main/index/SecondaryHashIndexIterHolder.h"

namespace {

typedef SecondaryHashIndexIterHolder Holder;
typedef SecondaryHashIndexConstIterHolder ConstHolder;

SecondaryHashIndex::Bucket* newBucket() {
    SecondaryHashIndex::Bucket* bucket = new SecondaryHashIndex::Bucket();
    bucket->setOrderedChains(true);
    return bucket;
}

}  // namespace

SecondaryHashIndex::SecondaryHashIndex() : m_count(0) { m_keys.setOrderedChains(true); }

SecondaryHashIndex::SecondaryHashIndex(Core::IndexDef* def) : HashIndex(def), m_count(0) {
    m_keys.setOrderedChains(true);
}

SecondaryHashIndex::~SecondaryHashIndex() { clear(); }

void SecondaryHashIndex::step(KeyIter& keyIter, BucketIter& bucketIter) {
    if (keyIter.isEnd()) return;
    ++bucketIter;
    if (!bucketIter.isEnd()) return;
    ++keyIter;
    firstOf(keyIter, bucketIter);
}

bool SecondaryHashIndex::isValid(const KeyIter& keyIter, const BucketIter& bucketIter) {
    return keyIter.table() && keyIter.getVersion() == keyIter.table()->changeCounter() &&
           bucketIter.table() && bucketIter.getVersion() == bucketIter.table()->changeCounter();
}

void SecondaryHashIndex::firstOf(const KeyIter& keyIter, BucketIter& bucketIter) {
    if (keyIter.isEnd()) {
        bucketIter = BucketIter();
        return;
    }
    keyIter.value()->begin(bucketIter);
}

SecondaryHashIndex::KeyIter SecondaryHashIndex::findKey(const IndexKey& key) const {
    KeyIter it;
    m_keys.find(it, key);
    return it;
}

void SecondaryHashIndex::insert(StoredEntry* entry) {
    if (entry) insert(entry, IndexKey(entry, m_indexDef.get()));
}

void SecondaryHashIndex::insert(StoredEntry* entry, const IndexKey& key) {
    if (!entry) return;
    KeyIter it = findKey(key);
    if (it.isEnd()) {
        m_keys.insert(key, newBucket());
        it = findKey(key);
    }
    if (it.value()->insert(Core::TRef<Core::ResourceId>(Core::Ref<Core::ResourceId>::share(entry->getEntryId())),
                           Core::Ref<StoredEntry>::share(entry)))
        ++m_count;
}

bool SecondaryHashIndex::exactOf(StoredEntry* entry, KeyIter& keyIter, BucketIter& bucketIter) const {
    keyIter = findKey(IndexKey(entry, m_indexDef.get()));
    if (keyIter.isEnd()) return false;
    keyIter.value()->find(bucketIter,
                          Core::TRef<Core::ResourceId>(Core::Ref<Core::ResourceId>::share(entry->getEntryId())));
    return !bucketIter.isEnd();
}

void SecondaryHashIndex::removeAt(KeyIter& keyIter, BucketIter& bucketIter) {
    Bucket* bucket = keyIter.value();
    bucket->erase(bucketIter);
    --m_count;
    if (bucket->empty()) {
        delete bucket;
        m_keys.erase(keyIter);
    }
}

void SecondaryHashIndex::erase(StoredEntry* entry) {
    if (!entry) return;
    KeyIter keyIter;
    BucketIter bucketIter;
    if (exactOf(entry, keyIter, bucketIter)) removeAt(keyIter, bucketIter);
}

void SecondaryHashIndex::erase(IndexIter& pos) {
    Holder* holder = dynamic_cast<Holder*>(pos.getHolder());
    if (!holder || holder->isEnd()) return;
    if (!holder->isValid()) {
        // Taken before a table was rebuilt: find the entry again.
        erase(holder->getValue());
        return;
    }
    removeAt(holder->getIndexIter(), holder->getBucketIter());
}

void SecondaryHashIndex::clear() {
    for (KeyMap::Iter it = m_keys.begin(); !it.isEnd(); ++it) delete it.value();
    m_keys.clear();
    m_count = 0;
}

StoredEntry* SecondaryHashIndex::get(Core::Tuple* tuple) const {
    KeyIter keyIter = findKey(IndexKey(tuple, m_indexDef.get()));
    BucketIter bucketIter;
    firstOf(keyIter, bucketIter);
    return bucketIter.isEnd() ? nullptr : bucketIter.value().get();
}

IndexIter SecondaryHashIndex::find(StoredEntry* entry) {
    KeyIter keyIter;
    BucketIter bucketIter;
    if (!entry || !exactOf(entry, keyIter, bucketIter)) return IndexIter();
    return IndexIter(new Holder(keyIter, bucketIter));
}

ConstIndexIter SecondaryHashIndex::find(StoredEntry* entry) const {
    KeyIter keyIter;
    BucketIter bucketIter;
    if (!entry || !exactOf(entry, keyIter, bucketIter)) return ConstIndexIter();
    return ConstIndexIter(new ConstHolder(keyIter, bucketIter));
}

IndexIter SecondaryHashIndex::find(Core::Tuple* tuple) {
    KeyIter keyIter = findKey(IndexKey(tuple, m_indexDef.get()));
    if (keyIter.isEnd()) return IndexIter();
    BucketIter bucketIter;
    firstOf(keyIter, bucketIter);
    return IndexIter(new Holder(keyIter, bucketIter));
}

ConstIndexIter SecondaryHashIndex::find(Core::Tuple* tuple) const {
    KeyIter keyIter = findKey(IndexKey(tuple, m_indexDef.get()));
    if (keyIter.isEnd()) return ConstIndexIter();
    BucketIter bucketIter;
    firstOf(keyIter, bucketIter);
    return ConstIndexIter(new ConstHolder(keyIter, bucketIter));
}

bool SecondaryHashIndex::rangeOf(const IndexKey& key, KeyIter& a, BucketIter& ab, KeyIter& b,
                                 BucketIter& bb, long& count) const {
    count = 0;
    a = findKey(key);
    if (a.isEnd()) return false;
    firstOf(a, ab);
    b = a;
    ++b;
    firstOf(b, bb);
    count = static_cast<long>(a.value()->size());
    return true;
}

void SecondaryHashIndex::find(IndexIter& first, IndexIter& last, const IndexKey& key, long& count) {
    first.reset();
    last.reset();
    KeyIter a, b;
    BucketIter ab, bb;
    if (!rangeOf(key, a, ab, b, bb, count)) return;
    first.setHolder(new Holder(a, ab));
    if (!b.isEnd()) last.setHolder(new Holder(b, bb));
}

void SecondaryHashIndex::find(ConstIndexIter& first, ConstIndexIter& last, const IndexKey& key,
                              long& count) const {
    first.reset();
    last.reset();
    KeyIter a, b;
    BucketIter ab, bb;
    if (!rangeOf(key, a, ab, b, bb, count)) return;
    first.setHolder(new ConstHolder(a, ab));
    if (!b.isEnd()) last.setHolder(new ConstHolder(b, bb));
}

void SecondaryHashIndex::nearOf(Core::Tuple* tuple, KeyIter& keyIter, BucketIter& bucketIter) const {
    m_keys.findNear(keyIter, IndexKey(tuple, m_indexDef.get()));
    firstOf(keyIter, bucketIter);
}

void SecondaryHashIndex::nearOf(StoredEntry* entry, KeyIter& keyIter, BucketIter& bucketIter) const {
    IndexKey key(entry, m_indexDef.get());
    keyIter = findKey(key);
    if (keyIter.isEnd()) {
        m_keys.findNear(keyIter, key);
        firstOf(keyIter, bucketIter);
        return;
    }
    keyIter.value()->findNear(bucketIter, Core::TRef<Core::ResourceId>(
                                              Core::Ref<Core::ResourceId>::share(entry->getEntryId())));
    if (!bucketIter.isEnd()) return;
    ++keyIter;
    firstOf(keyIter, bucketIter);
}

IndexIter SecondaryHashIndex::findNear(Core::Tuple* tuple) {
    KeyIter keyIter;
    BucketIter bucketIter;
    nearOf(tuple, keyIter, bucketIter);
    return keyIter.isEnd() ? IndexIter() : IndexIter(new Holder(keyIter, bucketIter));
}

ConstIndexIter SecondaryHashIndex::findNear(Core::Tuple* tuple) const {
    KeyIter keyIter;
    BucketIter bucketIter;
    nearOf(tuple, keyIter, bucketIter);
    return keyIter.isEnd() ? ConstIndexIter() : ConstIndexIter(new ConstHolder(keyIter, bucketIter));
}

IndexIter SecondaryHashIndex::findNear(StoredEntry* entry) {
    if (!entry) return IndexIter();
    KeyIter keyIter;
    BucketIter bucketIter;
    nearOf(entry, keyIter, bucketIter);
    return keyIter.isEnd() ? IndexIter() : IndexIter(new Holder(keyIter, bucketIter));
}

ConstIndexIter SecondaryHashIndex::findNear(StoredEntry* entry) const {
    if (!entry) return ConstIndexIter();
    KeyIter keyIter;
    BucketIter bucketIter;
    nearOf(entry, keyIter, bucketIter);
    return keyIter.isEnd() ? ConstIndexIter() : ConstIndexIter(new ConstHolder(keyIter, bucketIter));
}

IndexIter SecondaryHashIndex::findNext(UniqueTuple* row) {
    if (!row) return IndexIter();
    // A scratch entry stands for the row, whether or not its entry is held.
    StoredEntry scratch;
    scratch.setValueTuple(row->getTuple());
    scratch.setEntryId(row->getEntryId());
    IndexIter it = findNear(&scratch);
    if (it.isEnd()) return it;
    const Core::ResourceId* id = it.getValue()->getEntryId();
    const Core::ResourceId* mine = row->getEntryId();
    if (id == mine || (id && mine && id->compare(mine) == 0)) it.next();
    return it;
}

IndexIter SecondaryHashIndex::findPrevious(UniqueTuple*) { return IndexIter(); }

IndexIter SecondaryHashIndex::begin() {
    KeyIter keyIter;
    m_keys.begin(keyIter);
    if (keyIter.isEnd()) return IndexIter();
    BucketIter bucketIter;
    firstOf(keyIter, bucketIter);
    return IndexIter(new Holder(keyIter, bucketIter));
}

ConstIndexIter SecondaryHashIndex::begin() const {
    KeyIter keyIter;
    m_keys.begin(keyIter);
    if (keyIter.isEnd()) return ConstIndexIter();
    BucketIter bucketIter;
    firstOf(keyIter, bucketIter);
    return ConstIndexIter(new ConstHolder(keyIter, bucketIter));
}

IndexIter SecondaryHashIndex::end() { return IndexIter(); }

ConstIndexIter SecondaryHashIndex::end() const { return ConstIndexIter(); }
