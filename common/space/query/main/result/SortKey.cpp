#include "common/space/query/main/result/SortKey.h"

SortKey::SortKey(const UniqueTuple* tuple, const Core::StringList* orderFields, bool ascending)
    : m_ascending(ascending) {
    const Core::Tuple* values = tuple ? tuple->getTuple() : nullptr;
    for (uint64_t i = 0; orderFields && i < orderFields->size(); ++i)
        m_values.push_back(values ? values->getValueByName((*orderFields)[i]) : Core::Value());
    m_values.push_back(Core::Value(tuple ? tuple->getId() : nullptr));
}

SortKey::~SortKey() = default;

int64_t SortKey::compare(const Core::Object* other) const {
    const SortKey* key = dynamic_cast<const SortKey*>(other);
    if (!key) return 0;
    const uint64_t n = m_values.size() < key->m_values.size() ? m_values.size() : key->m_values.size();
    for (uint64_t i = 0; i < n; ++i) {
        const int64_t c = m_values[i].compare(key->m_values[i]);
        if (c != 0) return m_ascending ? c : -c;
    }
    return 0;
}
