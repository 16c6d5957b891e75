#pragma once

#include "common/space/main/index/IndexIterHolder.h"

// A position handle: owns at most one holder; without one it stands for the
// end. Copies copy the holder.
class IndexIter {
public:
    IndexIter() : m_holder(nullptr) {}
    // Takes over holder (which may be null).
    explicit IndexIter(IndexIterHolder* holder) : m_holder(holder) {}
    IndexIter(const IndexIter& other) : m_holder(other.m_holder ? other.m_holder->copy() : nullptr) {}
    IndexIter(IndexIter&& other) noexcept : m_holder(other.m_holder) { other.m_holder = nullptr; }
    IndexIter& operator=(const IndexIter& other);
    IndexIter& operator=(IndexIter&& other) noexcept;
    ~IndexIter() { delete m_holder; }

    IndexIterHolder* getHolder() const { return m_holder; }
    // Destroys the holder: the handle stands for the end.
    void reset();
    // Destroys the own holder and takes over holder.
    void setHolder(IndexIterHolder* holder);

    bool isEnd() const { return !m_holder || m_holder->isEnd(); }
    bool isValid() const { return m_holder && m_holder->isValid(); }
    // Both at end, or neither and the holders at the same place.
    bool operator==(const IndexIter& other) const;
    bool operator!=(const IndexIter& other) const { return !(*this == other); }

    // Only when not at the end.
    StoredEntry* getValue() const { return m_holder->getValue(); }
    IndexKey& getKey() const { return m_holder->getKey(); }
    void next() {
        if (m_holder) m_holder->next();
    }
    void prev() {
        if (m_holder) m_holder->prev();
    }

private:
    IndexIterHolder* m_holder;
};
