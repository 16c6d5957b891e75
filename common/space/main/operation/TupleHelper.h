#pragma once

#include "common/space/main/operation/UniqueTupleMap.h"
#include "common/space/query/filter/Filter.h"
#include "core/collection/TupleList.h"

// Orders result tuples by a filter's ORDER BY.
class TupleHelper {
public:
    // The tuples of map in the filter's order (order fields, then entry id,
    // in the filter's direction); none without a filter or an ORDER BY. A
    // result tuple without a tuple leaves an empty slot.
    static Core::Ref<Core::TupleList> sort(UniqueTupleMap* map, Filter* filter);
};
