#include "core/collection/CollectionIter.h"

namespace Core {

CollectionIter& CollectionIter::operator=(const CollectionIter& other) {
    if (this != &other) {
        CollectionIterHolder* copy = other.m_holder ? other.m_holder->copy() : nullptr;
        delete m_holder;
        m_holder = copy;
    }
    return *this;
}

CollectionIter& CollectionIter::operator=(CollectionIter&& other) noexcept {
    if (this != &other) {
        delete m_holder;
        m_holder = other.m_holder;
        other.m_holder = nullptr;
    }
    return *this;
}

bool CollectionIter::operator==(const CollectionIter& other) const {
    // A handle without a holder stands at no element, like the end position.
    if (!m_holder || !other.m_holder) return isEnd() && other.isEnd();
    return m_holder->equal(other.m_holder);
}

CollectionConstIter& CollectionConstIter::operator=(const CollectionConstIter& other) {
    if (this != &other) {
        CollectionConstIterHolder* copy = other.m_holder ? other.m_holder->copy() : nullptr;
        delete m_holder;
        m_holder = copy;
    }
    return *this;
}

CollectionConstIter& CollectionConstIter::operator=(CollectionConstIter&& other) noexcept {
    if (this != &other) {
        delete m_holder;
        m_holder = other.m_holder;
        other.m_holder = nullptr;
    }
    return *this;
}

bool CollectionConstIter::operator==(const CollectionConstIter& other) const {
    if (!m_holder || !other.m_holder) return isEnd() && other.isEnd();
    return m_holder->equal(other.m_holder);
}

}  // namespace Core
