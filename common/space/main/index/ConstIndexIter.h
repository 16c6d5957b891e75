#pragma once

#include "common/space/main/index/IndexConstIterHolder.h"
#include "common/space/main/index/IndexIter.h"

// The read-only position handle; as IndexIter. Made from an IndexIter it
// takes a read-only copy of that handle's holder.
class ConstIndexIter {
public:
    ConstIndexIter() : m_holder(nullptr) {}
    explicit ConstIndexIter(IndexConstIterHolder* holder) : m_holder(holder) {}
    ConstIndexIter(const ConstIndexIter& other)
        : m_holder(other.m_holder ? other.m_holder->copy() : nullptr) {}
    ConstIndexIter(const IndexIter& other)
        : m_holder(other.getHolder() ? other.getHolder()->copyConst() : nullptr) {}
    ConstIndexIter(ConstIndexIter&& other) noexcept : m_holder(other.m_holder) {
        other.m_holder = nullptr;
    }
    ConstIndexIter& operator=(const ConstIndexIter& other);
    ConstIndexIter& operator=(const IndexIter& other);
    ConstIndexIter& operator=(ConstIndexIter&& other) noexcept;
    ~ConstIndexIter() { delete m_holder; }

    IndexConstIterHolder* getHolder() const { return m_holder; }
    void reset();
    void setHolder(IndexConstIterHolder* holder);

    bool isEnd() const { return !m_holder || m_holder->isEnd(); }
    bool isValid() const { return m_holder && m_holder->isValid(); }
    bool operator==(const ConstIndexIter& other) const;
    bool operator==(const IndexIter& other) const;
    bool operator!=(const ConstIndexIter& other) const { return !(*this == other); }
    bool operator!=(const IndexIter& other) const { return !(*this == other); }

    StoredEntry* getValue() const { return m_holder->getValue(); }
    const IndexKey& getKey() const { return m_holder->getKey(); }
    void next() {
        if (m_holder) m_holder->next();
    }
    void prev() {
        if (m_holder) m_holder->prev();
    }

private:
    IndexConstIterHolder* m_holder;
};
