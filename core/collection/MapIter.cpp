#include "core/collection/MapIter.h"

namespace Core {

MapIter& MapIter::operator=(const MapIter& other) {
    if (this != &other) {
        MapIterHolder* copy = other.m_holder ? other.m_holder->copy() : nullptr;
        delete m_holder;
        m_holder = copy;
    }
    return *this;
}

MapIter& MapIter::operator=(MapIter&& other) noexcept {
    if (this != &other) {
        delete m_holder;
        m_holder = other.m_holder;
        other.m_holder = nullptr;
    }
    return *this;
}

bool MapIter::operator==(const MapIter& other) const {
    // A handle without a holder stands at no entry, like the end position.
    if (!m_holder || !other.m_holder) return isEnd() && other.isEnd();
    return m_holder->equal(other.m_holder);
}

MapConstIter& MapConstIter::operator=(const MapConstIter& other) {
    if (this != &other) {
        MapConstIterHolder* copy = other.m_holder ? other.m_holder->copy() : nullptr;
        delete m_holder;
        m_holder = copy;
    }
    return *this;
}

MapConstIter& MapConstIter::operator=(MapConstIter&& other) noexcept {
    if (this != &other) {
        delete m_holder;
        m_holder = other.m_holder;
        other.m_holder = nullptr;
    }
    return *this;
}

bool MapConstIter::operator==(const MapConstIter& other) const {
    if (!m_holder || !other.m_holder) return isEnd() && other.isEnd();
    return m_holder->equal(other.m_holder);
}

}  // namespace Core
