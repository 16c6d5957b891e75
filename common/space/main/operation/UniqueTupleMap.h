#pragma once

#include "common/space/main/operation/UniqueTuple.h"
#include "core/collection/TLinkedHashTable.h"
#include "core/lang/Object.h"
#include "core/services/basic/ResourceId.h"

// The result tuples a browser or listener keeps, by entry id, in the order
// they were added.
class UniqueTupleMap : public Core::Object,
                       public Core::TLinkedHashMap<Core::TRef<Core::ResourceId>, Core::Ref<UniqueTuple>> {
public:
    UniqueTupleMap();
    ~UniqueTupleMap() override;

    // Files tuple under its entry id.
    void add(UniqueTuple* tuple) {
        insert(Core::TRef<Core::ResourceId>(Core::Ref<Core::ResourceId>::share(tuple->getId())),
               Core::Ref<UniqueTuple>::share(tuple));
    }
};
