#include "common/space/main/FieldIndexMap.h"

#include "core/collection/IndexDef.h"
#include "core/collection/StringList.h"

FieldIndexMap::FieldIndexMap(const IndexList* indexes) {
    if (!indexes) return;
    for (auto it = indexes->begin(); it != indexes->end(); ++it) {
        Index* index = it->get();
        Core::IndexDef* def = index ? index->getIndexDef() : nullptr;
        Core::StringList* fields = def ? def->getFieldNames() : nullptr;
        if (!fields) continue;
        for (uint64_t i = 0; i < fields->size(); ++i) {
            Core::TRef<Core::String> name(Core::Ref<Core::String>::share((*fields)[i].getString()));
            Core::Ref<IndexList>* list = find(name);
            if (!list) {
                insert(name, Core::Ref<IndexList>(new IndexList()));
                list = find(name);
            }
            (*list)->append(index);
        }
    }
}

FieldIndexMap::~FieldIndexMap() = default;
