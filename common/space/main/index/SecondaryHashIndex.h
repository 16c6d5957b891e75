#pragma once

#include "common/space/main/StoredEntry.h"
#include "common/space/main/index/HashIndex.h"
#include "core/collection/THashTable.h"
#include "core/services/basic/ResourceId.h"

// A non-unique hash index: a hash map from the value key of the definition's
// fields to a bucket, itself a hash map from entry id to entry; both maps
// keep ordered chains. A key is held only while its bucket is not empty. A
// range find is exactly one key's bucket, whose size is its count.
class SecondaryHashIndex : public HashIndex {
public:
    typedef Core::THashMap<Core::TRef<Core::ResourceId>, Core::Ref<StoredEntry>> Bucket;
    typedef Core::THashMap<IndexKey, Bucket*> KeyMap;

    // Iterators that also tell the table version they were made at.
    class KeyIter : public KeyMap::Iter {
    public:
        int32_t getVersion() const { return this->m_changeCounter; }
    };
    class BucketIter : public Bucket::Iter {
    public:
        int32_t getVersion() const { return this->m_changeCounter; }
    };

    SecondaryHashIndex();
    explicit SecondaryHashIndex(Core::IndexDef* def);
    ~SecondaryHashIndex() override;

    uint64_t size() const override { return m_count; }
    void insert(StoredEntry* entry) override;
    void insert(StoredEntry* entry, const IndexKey& key) override;
    // The first entry of the tuple's key's bucket, or null.
    StoredEntry* get(Core::Tuple* tuple) const override;
    void erase(StoredEntry* entry) override;
    void clear() override;
    IndexIter find(StoredEntry* entry) override;
    IndexIter find(Core::Tuple* tuple) override;
    ConstIndexIter find(StoredEntry* entry) const override;
    ConstIndexIter find(Core::Tuple* tuple) const override;
    // key must hold a value for every field (then the trailing value).
    void find(IndexIter& first, IndexIter& last, const IndexKey& key, long& count) override;
    void find(ConstIndexIter& first, ConstIndexIter& last, const IndexKey& key,
              long& count) const override;
    IndexIter findNear(Core::Tuple* tuple) override;
    IndexIter findNext(UniqueTuple* row) override;
    IndexIter findPrevious(UniqueTuple* row) override;
    ConstIndexIter findNear(Core::Tuple* tuple) const override;
    IndexIter findNear(StoredEntry* entry) override;
    ConstIndexIter findNear(StoredEntry* entry) const override;
    IndexIter begin() override;
    IndexIter end() override;
    ConstIndexIter begin() const override;
    ConstIndexIter end() const override;
    void erase(IndexIter& pos) override;

    // One step of a position: the next entry of the bucket, else the first
    // entry of the next key, else the end.
    static void step(KeyIter& keyIter, BucketIter& bucketIter);
    static bool isValid(const KeyIter& keyIter, const BucketIter& bucketIter);

private:
    KeyIter findKey(const IndexKey& key) const;
    // Positions at the first entry of the key's bucket; both at end for none.
    static void firstOf(const KeyIter& keyIter, BucketIter& bucketIter);
    void nearOf(StoredEntry* entry, KeyIter& keyIter, BucketIter& bucketIter) const;
    void nearOf(Core::Tuple* tuple, KeyIter& keyIter, BucketIter& bucketIter) const;
    // The key's bucket positions for entry; found is false when absent.
    bool exactOf(StoredEntry* entry, KeyIter& keyIter, BucketIter& bucketIter) const;
    bool rangeOf(const IndexKey& key, KeyIter& a, BucketIter& ab, KeyIter& b, BucketIter& bb,
                 long& count) const;
    void removeAt(KeyIter& keyIter, BucketIter& bucketIter);

    KeyMap m_keys;
    uint64_t m_count;
};
