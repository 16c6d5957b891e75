#include "common/space/main/index/ConstIndexIter.h"

ConstIndexIter& ConstIndexIter::operator=(const ConstIndexIter& other) {
    if (this != &other) {
        delete m_holder;
        m_holder = other.m_holder ? other.m_holder->copy() : nullptr;
    }
    return *this;
}

ConstIndexIter& ConstIndexIter::operator=(const IndexIter& other) {
    delete m_holder;
    m_holder = other.getHolder() ? other.getHolder()->copyConst() : nullptr;
    return *this;
}

ConstIndexIter& ConstIndexIter::operator=(ConstIndexIter&& other) noexcept {
    if (this != &other) {
        delete m_holder;
        m_holder = other.m_holder;
        other.m_holder = nullptr;
    }
    return *this;
}

void ConstIndexIter::reset() {
    delete m_holder;
    m_holder = nullptr;
}

void ConstIndexIter::setHolder(IndexConstIterHolder* holder) {
    if (holder == m_holder) return;
    delete m_holder;
    m_holder = holder;
}

bool ConstIndexIter::operator==(const ConstIndexIter& other) const {
    bool end = isEnd();
    bool otherEnd = other.isEnd();
    if (end || otherEnd) return end && otherEnd;
    return m_holder->equal(other.m_holder);
}

bool ConstIndexIter::operator==(const IndexIter& other) const {
    bool end = isEnd();
    bool otherEnd = other.isEnd();
    if (end || otherEnd) return end && otherEnd;
    return m_holder->equal(other.getHolder());
}
