#pragma once

#include "common/space/main/index/Index.h"
#include "core/collection/TRbTree.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

// The indexes of an entry store by index name. Used only on its space's
// thread.
class IndexMap : public Core::Object, public Core::TMap<Core::StringValue, Core::Ref<Index>> {
public:
    IndexMap();
    ~IndexMap() override;

    // Files index under the name of its definition, replacing an index of
    // the same name; an index without a definition is not filed.
    void addIndex(Core::Ref<Index> index);
};
