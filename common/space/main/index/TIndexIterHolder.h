#pragma once

#include "common/space/main/StoredEntry.h"
#include "common/space/main/index/IndexConstIterHolder.h"
#include "common/space/main/index/IndexIterHolder.h"

template <class Traits>
class TIndexConstIterHolder;

// The generic position over one container iterator whose nodes hold an
// IndexKey and a counted StoredEntry reference. Traits gives the iterator
// type (Iter) and the container's notions of stepping and validity (next,
// prev, isValid); a read-only holder of the same traits sits on the same
// kind of node, so the two compare equal on the same node.
template <class Traits>
class TIndexIterHolder : public IndexIterHolder {
public:
    typedef typename Traits::Iter Iter;

    explicit TIndexIterHolder(const Iter& iter) : m_iter(iter) {}

    IndexIterHolder* copy() const override { return new TIndexIterHolder(m_iter); }
    IndexConstIterHolder* copyConst() const override;
    IndexKey& getKey() override { return m_iter.node()->m_pair.m_key; }
    StoredEntry* getValue() override { return m_iter.node()->m_pair.m_value.get(); }
    void setKey(const IndexKey& key) override { m_iter.node()->m_pair.m_key = key; }
    void setValue(StoredEntry* entry) override {
        m_iter.node()->m_pair.m_value = Core::Ref<StoredEntry>::share(entry);
    }
    bool isValid() const override { return Traits::isValid(m_iter); }
    bool isEnd() const override { return m_iter.isEnd(); }
    bool equal(const IndexIterHolder* other) const override;
    bool equal(const IndexConstIterHolder* other) const override;
    void next() override { Traits::next(m_iter); }
    void prev() override { Traits::prev(m_iter); }

    Iter& getIter() { return m_iter; }
    const Iter& getIter() const { return m_iter; }

private:
    Iter m_iter;
};

template <class Traits>
class TIndexConstIterHolder : public IndexConstIterHolder {
public:
    typedef typename Traits::Iter Iter;

    explicit TIndexConstIterHolder(const Iter& iter) : m_iter(iter) {}

    IndexConstIterHolder* copy() const override { return new TIndexConstIterHolder(m_iter); }
    const IndexKey& getKey() const override { return m_iter.node()->m_pair.m_key; }
    StoredEntry* getValue() const override { return m_iter.node()->m_pair.m_value.get(); }
    bool isValid() const override { return Traits::isValid(m_iter); }
    bool isEnd() const override { return m_iter.isEnd(); }
    bool equal(const IndexIterHolder* other) const override {
        const TIndexIterHolder<Traits>* o = dynamic_cast<const TIndexIterHolder<Traits>*>(other);
        return o && o->getIter().node() == m_iter.node();
    }
    bool equal(const IndexConstIterHolder* other) const override {
        const TIndexConstIterHolder* o = dynamic_cast<const TIndexConstIterHolder*>(other);
        return o && o->m_iter.node() == m_iter.node();
    }
    void next() override { Traits::next(m_iter); }
    void prev() override { Traits::prev(m_iter); }

    const Iter& getIter() const { return m_iter; }

private:
    Iter m_iter;
};

template <class Traits>
IndexConstIterHolder* TIndexIterHolder<Traits>::copyConst() const {
    return new TIndexConstIterHolder<Traits>(m_iter);
}

template <class Traits>
bool TIndexIterHolder<Traits>::equal(const IndexIterHolder* other) const {
    const TIndexIterHolder* o = dynamic_cast<const TIndexIterHolder*>(other);
    return o && o->m_iter.node() == m_iter.node();
}

template <class Traits>
bool TIndexIterHolder<Traits>::equal(const IndexConstIterHolder* other) const {
    const TIndexConstIterHolder<Traits>* o = dynamic_cast<const TIndexConstIterHolder<Traits>*>(other);
    return o && o->getIter().node() == m_iter.node();
}
