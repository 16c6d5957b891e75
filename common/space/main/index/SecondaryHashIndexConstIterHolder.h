#pragma once

#include "common/space/main/index/IndexConstIterHolder.h"
#include "common/space/main/index/SecondaryHashIndex.h"

// The read-only position in a secondary hash index.
class SecondaryHashIndexConstIterHolder : public IndexConstIterHolder {
public:
    typedef SecondaryHashIndex::KeyIter KeyIter;
    typedef SecondaryHashIndex::BucketIter BucketIter;

    SecondaryHashIndexConstIterHolder(const KeyIter& keyIter, const BucketIter& bucketIter)
        : m_keyIter(keyIter), m_bucketIter(bucketIter) {}

    IndexConstIterHolder* copy() const override;
    const IndexKey& getKey() const override { return m_keyIter.node()->m_pair.m_key; }
    StoredEntry* getValue() const override { return m_bucketIter.value().get(); }
    bool isValid() const override;
    bool isEnd() const override { return m_keyIter.isEnd() || m_bucketIter.isEnd(); }
    bool equal(const IndexIterHolder* other) const override;
    bool equal(const IndexConstIterHolder* other) const override;
    void next() override { SecondaryHashIndex::step(m_keyIter, m_bucketIter); }
    void prev() override {}

    const KeyIter& getIndexIter() const { return m_keyIter; }
    const BucketIter& getBucketIter() const { return m_bucketIter; }

private:
    KeyIter m_keyIter;
    BucketIter m_bucketIter;
};
