#include "common/space/main/IndexMap.h"

IndexMap::IndexMap() = default;

IndexMap::~IndexMap() = default;

void IndexMap::addIndex(Core::Ref<Index> index) {
    if (!index || !index->getIndexDef()) return;
    insert(Core::StringValue(index->getIndexDef()->getName()), index);
}
