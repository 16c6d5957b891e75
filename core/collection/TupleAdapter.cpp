#include "core/collection/TupleAdapter.h"

#include "core/collection/HashMap.h"
#include "core/collection/Map.h"
#include "core/collection/Tuple.h"

namespace Core {

Ref<Map> TupleAdapter::getMap() const {
    if (m_tuple) {
        Ref<Map> map(new HashMap());
        m_tuple->toMap(map.get());
        return map;
    }
    return Ref<Map>::share(m_map);
}

bool TupleAdapter::isFieldExist(const Value& field) const {
    if (!m_tuple) return m_map && m_map->isExist(field);
    const TupleDef* def = m_tuple->getTupleDef();
    if (field.getType() == TYPE_UINT32) {
        const uint64_t count = def ? def->getFieldCount() : 0;
        return field.compare(Value(static_cast<unsigned long>(count))) < 0;
    }
    if (field.getType() == TYPE_STRING) {
        if (m_anyField) return true;
        return def && def->getFieldPos(StringValue(Ref<String>::share(field.getString()))) != Tuple::NO_POS;
    }
    return false;
}

}  // namespace Core
