#pragma once

#include <cstdint>

#include "core/collection/IndexDef.h"
#include "core/collection/TComparator.h"
#include "core/collection/Tuple.h"
#include "core/collection/Vector.h"
#include "core/lang/Ref.h"
#include "core/lang/Value.h"

class StoredEntry;
class UniqueTuple;

// The key under which an index files an entry, in one of two forms: a tuple
// standing for its key fields (the primary indexes), or a vector of values,
// one per field of an index definition plus one trailing value (the entry id
// in a secondary tree index, "any" elsewhere). The query planner builds value
// keys itself, the last value carrying a bound marker.
//
// Two keys compare value by value over the shorter length, so a key with
// fewer values is equal to every key that begins with the same values: the
// prefix rule that composite-index ranges rely on.
class IndexKey {
public:
    IndexKey() = default;
    // Tuple form over the tuple's key fields.
    explicit IndexKey(Core::Tuple* tuple);
    // Value form: the definition's fields from the entry's tuple (read by
    // name), then the entry id for a tree definition, "any" for a hash one.
    IndexKey(StoredEntry* entry, Core::IndexDef* def);
    // The same from a remembered row: its tuple and its entry id.
    IndexKey(UniqueTuple* row, Core::IndexDef* def);
    // The definition's fields from the tuple, then always "any": a probe that
    // meets every entry with equal field values.
    IndexKey(Core::Tuple* tuple, Core::IndexDef* def);
    // Value form over values (shared).
    explicit IndexKey(Core::Vector* values);

    bool isTupleForm() const { return m_tuple.get() != nullptr; }
    Core::Vector* getValues() const { return m_values.get(); }
    Core::Tuple* getTuple() const { return m_tuple.get(); }

    // Number of elements: the vector's size, or the tuple's key-field count.
    uint64_t size() const;
    // Element i (< size()).
    Core::Value getElement(uint64_t i) const;

    // -1, 0 or 1: the first non-zero comparison over the shorter length.
    int32_t compare(const IndexKey& other) const;
    // A tuple key: the tuple's hash (sum of its key fields' hashes); a value
    // key: the sum of the hashes of every value but the trailing one.
    uint64_t hash() const;

private:
    Core::Ref<Core::Vector> m_values;
    Core::Ref<Core::Tuple> m_tuple;
};

namespace Core {
template <>
struct TComparator<IndexKey> {
    static int64_t compare(const IndexKey& a, const IndexKey& b) { return a.compare(b); }
    static uint64_t hash(const IndexKey& k) { return k.hash(); }
};
}  // namespace Core
