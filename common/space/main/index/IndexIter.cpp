#include "common/space/main/index/IndexIter.h"

IndexIter& IndexIter::operator=(const IndexIter& other) {
    if (this != &other) {
        delete m_holder;
        m_holder = other.m_holder ? other.m_holder->copy() : nullptr;
    }
    return *this;
}

IndexIter& IndexIter::operator=(IndexIter&& other) noexcept {
    if (this != &other) {
        delete m_holder;
        m_holder = other.m_holder;
        other.m_holder = nullptr;
    }
    return *this;
}

void IndexIter::reset() {
    delete m_holder;
    m_holder = nullptr;
}

void IndexIter::setHolder(IndexIterHolder* holder) {
    if (holder == m_holder) return;
    delete m_holder;
    m_holder = holder;
}

bool IndexIter::operator==(const IndexIter& other) const {
    bool end = isEnd();
    bool otherEnd = other.isEnd();
    if (end || otherEnd) return end && otherEnd;
    return m_holder->equal(other.m_holder);
}
