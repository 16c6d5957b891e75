#pragma once

#include "core/collection/Collection.h"

namespace Core {

// A collection that keeps insertion order and duplicates.
class List : public Collection {
public:
    List() = default;
    ~List() override;

    // First and last element, or &m_end when empty.
    virtual Value* front() = 0;
    virtual Value* back() = 0;
    virtual const Value* front() const = 0;
    virtual const Value* back() const = 0;
    virtual void pushBack(const Value& value) = 0;
    // Removes and returns the last element; none when empty.
    virtual Value popBack() = 0;
};

}  // namespace Core
