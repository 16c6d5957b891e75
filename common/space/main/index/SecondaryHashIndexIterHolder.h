#pragma once

#include "common/space/main/index/IndexIterHolder.h"
#include "common/space/main/index/SecondaryHashIndex.h"

// A position in a secondary hash index: a key of the map of keys and an
// entry of that key's bucket.
class SecondaryHashIndexIterHolder : public IndexIterHolder {
public:
    typedef SecondaryHashIndex::KeyIter KeyIter;
    typedef SecondaryHashIndex::BucketIter BucketIter;

    SecondaryHashIndexIterHolder(const KeyIter& keyIter, const BucketIter& bucketIter)
        : m_keyIter(keyIter), m_bucketIter(bucketIter) {}

    IndexIterHolder* copy() const override;
    IndexConstIterHolder* copyConst() const override;
    IndexKey& getKey() override { return m_keyIter.node()->m_pair.m_key; }
    StoredEntry* getValue() override { return m_bucketIter.value().get(); }
    void setKey(const IndexKey& key) override { m_keyIter.node()->m_pair.m_key = key; }
    void setValue(StoredEntry* entry) override;
    bool isValid() const override;
    bool isEnd() const override { return m_keyIter.isEnd() || m_bucketIter.isEnd(); }
    bool equal(const IndexIterHolder* other) const override;
    bool equal(const IndexConstIterHolder* other) const override;
    void next() override { SecondaryHashIndex::step(m_keyIter, m_bucketIter); }
    void prev() override {}

    KeyIter& getIndexIter() { return m_keyIter; }
    BucketIter& getBucketIter() { return m_bucketIter; }

private:
    KeyIter m_keyIter;
    BucketIter m_bucketIter;
};
