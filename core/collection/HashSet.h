#pragma once

#include "core/collection/THashTable.h"
#include "core/collection/TValueSet.h"

namespace Core {

// Set in bucket order; lookups by the value's key hash and Value::compare.
// Inserting may resize the table, which invalidates iterators. A hash set
// has no backward walk, so back and popBack take the last element in
// iteration order with one forward walk.
class HashSet : public TValueSet<HashSet, THashSet<Value>> {
public:
    HashSet() = default;
    ~HashSet() override;

    bool isOrdered() const override { return false; }

    static const Type TYPE;
    static const TClass<HashSet> CLASS;
};

}  // namespace Core
