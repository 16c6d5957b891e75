#pragma once

#include "common/space/main/index/IndexList.h"
#include "core/collection/TRbTree.h"
#include "core/lang/Object.h"
#include "core/lang/String.h"

// Every field that some index covers, mapped to the indexes that cover it in
// the order of the list it was built from.
class FieldIndexMap : public Core::Object,
                      public Core::TMap<Core::TRef<Core::String>, Core::Ref<IndexList>> {
public:
    // A field named twice in one definition gets that index twice.
    explicit FieldIndexMap(const IndexList* indexes);
    ~FieldIndexMap() override;
};
