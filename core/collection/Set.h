#pragma once

#include "core/collection/Collection.h"

namespace Core {

// A collection of distinct elements; inserting an equal element overwrites
// the stored one.
class Set : public Collection {
public:
    Set() = default;
    ~Set() override;

    // First and last element in iteration order, or &m_end when empty.
    virtual Value* front() = 0;
    virtual Value* back() = 0;
    virtual const Value* front() const = 0;
    virtual const Value* back() const = 0;
    // Remove and return the first / last element; none when empty.
    virtual Value popFront() = 0;
    virtual Value popBack() = 0;
};

}  // namespace Core
