#pragma once

#include "core/collection/TRbTree.h"
#include "core/collection/TValueSet.h"

namespace Core {

// Set in ascending order by Value::compare: front and back are the smallest
// and the largest element.
class TreeSet : public TValueSet<TreeSet, TSet<Value>> {
public:
    TreeSet() = default;
    ~TreeSet() override;

    bool isOrdered() const override { return true; }

    static const Type TYPE;
    static const TClass<TreeSet> CLASS;
};

}  // namespace Core
