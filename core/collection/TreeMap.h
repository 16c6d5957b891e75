#pragma once

#include "core/collection/TRbTree.h"
#include "core/collection/TValueMap.h"

namespace Core {

// Map in ascending key order by Value::compare.
class TreeMap : public TValueMap<TreeMap, TMap<Value, Value>> {
public:
    TreeMap() = default;
    ~TreeMap() override;

    bool isOrdered() const override { return true; }

    static const Type TYPE;
    static const TClass<TreeMap> CLASS;
};

}  // namespace Core
