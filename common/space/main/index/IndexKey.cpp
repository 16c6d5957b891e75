#include "common/space/main/index/IndexKey.h"

#include "common/space/main/StoredEntry.h"
#include "common/space/main/UniqueTuple.h"
#include "core/collection/FieldDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/TupleDef.h"

namespace {

Core::Ref<Core::Vector> fieldValues(const Core::Tuple* tuple, const Core::IndexDef* def) {
    Core::Ref<Core::Vector> values(new Core::Vector());
    const Core::StringList* names = def ? def->getFieldNames() : nullptr;
    uint64_t n = names ? names->size() : 0;
    Core::Vector::Container& items = values->getContainer();
    for (uint64_t i = 0; i < n; ++i)
        items.push_back(tuple ? tuple->getValueByName((*names)[i]) : Core::Value());
    return values;
}

Core::Value anyValue() {
    Core::Value v;
    v.cast(Core::TYPE_ANY);
    return v;
}

// Value order, made symmetric where a scalar meets an object: the value
// order puts scalars before objects, but answers "below" from both sides,
// which would send tree searches past the entries they look for.
inline int32_t compareValues(const Core::Value& a, const Core::Value& b) {
    if (a.isObjectKind() != b.isObjectKind()) {
        const int32_t ta = a.getType();
        const int32_t tb = b.getType();
        if (ta != Core::TYPE_NONE && ta != Core::TYPE_ANY && tb != Core::TYPE_NONE && tb != Core::TYPE_ANY)
            return a.isObjectKind() ? 1 : -1;
    }
    const int64_t c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool isTree(const Core::IndexDef* def) {
    return def && def->getIndexType() == Core::IndexDef::TREE_INDEX;
}

}  // namespace

IndexKey::IndexKey(Core::Tuple* tuple) : m_tuple(Core::Ref<Core::Tuple>::share(tuple)) {}

IndexKey::IndexKey(StoredEntry* entry, Core::IndexDef* def)
    : m_values(fieldValues(entry ? entry->getValueTuple() : nullptr, def)) {
    if (isTree(def))
        m_values->getContainer().push_back(Core::Value(entry ? entry->getEntryId() : nullptr));
    else
        m_values->getContainer().push_back(anyValue());
}

IndexKey::IndexKey(UniqueTuple* row, Core::IndexDef* def)
    : m_values(fieldValues(row ? row->getTuple() : nullptr, def)) {
    if (isTree(def))
        m_values->getContainer().push_back(Core::Value(row ? row->getEntryId() : nullptr));
    else
        m_values->getContainer().push_back(anyValue());
}

IndexKey::IndexKey(Core::Tuple* tuple, Core::IndexDef* def) : m_values(fieldValues(tuple, def)) {
    m_values->getContainer().push_back(anyValue());
}

IndexKey::IndexKey(Core::Vector* values) : m_values(Core::Ref<Core::Vector>::share(values)) {}

uint64_t IndexKey::size() const {
    if (m_values) return m_values->getContainer().size();
    if (!m_tuple || !m_tuple->getTupleDef()) return 0;
    return m_tuple->getTupleDef()->getKeyFieldDefList()->size();
}

Core::Value IndexKey::getElement(uint64_t i) const {
    if (m_values) return m_values->getContainer()[i];
    const Core::FieldDef* field = (*m_tuple->getTupleDef()->getKeyFieldDefList())[i].get();
    return field ? m_tuple->getValueByPos(field->getPosition()) : Core::Value();
}

int32_t IndexKey::compare(const IndexKey& other) const {
    if (m_values && other.m_values) {
        // The common case of the secondary indexes and the planner: no copies.
        const Core::Vector::Container& a = m_values->getContainer();
        const Core::Vector::Container& b = other.m_values->getContainer();
        const uint64_t n = a.size() < b.size() ? a.size() : b.size();
        for (uint64_t i = 0; i < n; ++i) {
            const int32_t c = compareValues(a[i], b[i]);
            if (c != 0) return c;
        }
        return 0;
    }
    uint64_t n = size();
    const uint64_t m = other.size();
    if (m < n) n = m;
    for (uint64_t i = 0; i < n; ++i) {
        const int32_t c = compareValues(getElement(i), other.getElement(i));
        if (c != 0) return c;
    }
    return 0;
}

uint64_t IndexKey::hash() const {
    if (m_tuple) return m_tuple->hash(0);
    if (!m_values) return 0;
    const Core::Vector::Container& values = m_values->getContainer();
    uint64_t sum = 0;
    for (uint64_t i = 0; i + 1 < values.size(); ++i) sum += Core::TComparator<Core::Value>::hash(values[i]);
    return sum;
}
