#pragma once

#include <cstdint>

#include "core/lang/Ref.h"
#include "core/lang/Value.h"

namespace Core {

class Map;
class Tuple;

// What query evaluation reads fields from: a tuple, or a map when there is no
// tuple. A plain record built on the caller's stack; it owns nothing, so the
// caller keeps the tuple or map alive while the adapter is in use.
struct TupleAdapter {
    Tuple* m_tuple = nullptr;
    Map* m_map = nullptr;
    // Every field name counts as existing (a tuple that accepts any field).
    bool m_anyField = false;
    // The entry's time-to-live, for the time-to-live pseudo-field.
    int64_t m_ttl = 0;

    TupleAdapter() = default;
    TupleAdapter(Tuple* tuple, Map* map, bool anyField = false, int64_t ttl = 0)
        : m_tuple(tuple), m_map(map), m_anyField(anyField), m_ttl(ttl) {}

    // With a tuple a new HashMap of its present fields; else the map itself
    // (a new reference), or null.
    Ref<Map> getMap() const;
    // A uint32 value names a position, a string value a field name.
    bool isFieldExist(const Value& field) const;
};

}  // namespace Core
