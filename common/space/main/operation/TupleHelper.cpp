#include "common/space/main/operation/TupleHelper.h"

#include "common/space/query/main/result/SortKey.h"
#include "core/collection/TRbTree.h"

Core::Ref<Core::TupleList> TupleHelper::sort(UniqueTupleMap* map, Filter* filter) {
    if (!map || !filter || !filter->getOrderFields()) return nullptr;
    Core::TMap<Core::TRef<SortKey>, Core::Ref<UniqueTuple>> ordered;
    for (auto& pair : *map) {
        Core::TRef<SortKey> key(Core::Ref<SortKey>(
            new SortKey(pair.m_value.get(), filter->getOrderFields(), filter->isAscending())));
        ordered.insert(key, pair.m_value);
    }
    Core::Ref<Core::TupleList> list(new Core::TupleList());
    for (auto it = ordered.begin(); it != ordered.end(); ++it)
        list->push_back(Core::TRef<Core::Tuple>(Core::Ref<Core::Tuple>::share(it.value()->getTuple())));
    return list;
}
