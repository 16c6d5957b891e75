#pragma once

#include "core/collection/THashTable.h"
#include "core/collection/TValueMap.h"

namespace Core {

// Map in bucket order; lookups by the value's key hash and Value::compare.
// Inserting may resize the table, which invalidates iterators.
class HashMap : public TValueMap<HashMap, THashMap<Value, Value>> {
public:
    HashMap() = default;
    ~HashMap() override;

    bool isOrdered() const override { return false; }

    static const Type TYPE;
    static const TClass<HashMap> CLASS;
};

}  // namespace Core
