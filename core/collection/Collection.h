#pragma once

#include <cstdint>

#include "core/collection/CollectionIter.h"
#include "core/lang/Object.h"
#include "core/lang/Value.h"

namespace Core {

// Dynamically typed collection of Core::Value elements. Concrete classes:
// Vector (a List), HashSet and TreeSet (Sets). Not locked: callers that share
// one across threads guard it themselves.
//
// Absence: pointer results are &Collection::m_end (a none value), value
// results a none value, iterator lookups the end position.
class Collection : public Object {
public:
    Collection() = default;
    ~Collection() override;

    // Other collections: by size, then element by element (see Collection.cpp).
    int64_t compare(const Object* other) const override;
    uint64_t hash(uint64_t seed) const override = 0;

    // A new collection of the same class with the same elements (shared
    // element objects), in this collection's order.
    virtual Ref<Collection> copy() const = 0;
    virtual bool isOrdered() const = 0;
    virtual uint64_t size() const = 0;
    virtual bool insert(const Value& value) = 0;
    virtual bool isExist(const Value& value) const = 0;
    // The equal element, or &m_end (which must never be written).
    virtual Value* getValue(const Value& value) = 0;
    virtual Value* getValueByPos(uint64_t index) = 0;
    virtual const Value* getValue(const Value& value) const = 0;
    virtual const Value* getValueByPos(uint64_t index) const = 0;
    // Removes the (first) equal element and returns it; none when absent.
    virtual Value erase(const Value& value) = 0;
    virtual void clear() = 0;
    virtual CollectionIter begin() = 0;
    virtual CollectionIter end() = 0;
    virtual CollectionIter find(const Value& value) = 0;
    // Removes the element at it and leaves it at the element that followed;
    // the end position, or an iterator of another kind of collection, does
    // nothing.
    virtual void erase(CollectionIter& it) = 0;
    virtual CollectionConstIter begin() const = 0;
    virtual CollectionConstIter end() const = 0;
    virtual CollectionConstIter find(const Value& value) const = 0;

    // The end sentinel of pointer results: a none value.
    static Value m_end;
};

}  // namespace Core
