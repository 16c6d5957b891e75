#pragma once

#include <cstdint>

#include "core/collection/MapIter.h"
#include "core/lang/Object.h"
#include "core/lang/Value.h"

namespace Core {

// Dynamically typed map from Core::Value keys to Core::Value values. Concrete
// maps: HashMap (bucket order) and TreeMap (ascending keys by Value::compare).
// Not locked: callers that share one across threads guard it themselves.
//
// Absence: pointer lookups return &Map::m_end (a none value), value results a
// none value, iterator lookups the end position.
class Map : public Object {
public:
    Map() = default;
    ~Map() override;

    // Other maps: by size, then entry by entry (see Map.cpp). A tuple answers
    // for itself and the result is negated.
    int64_t compare(const Object* other) const override;
    uint64_t hash(uint64_t seed) const override = 0;

    // A new map of the same class with the same entries (shared key and value
    // objects), inserted in this map's order.
    virtual Ref<Map> copy() const = 0;
    virtual bool isOrdered() const = 0;
    virtual uint64_t size() const = 0;
    // True when added; for an equal key overwrites the stored key and value
    // and returns false.
    virtual bool insert(const Value& key, const Value& value) = 0;
    virtual bool isExist(const Value& key) const = 0;
    // The entry's value, or &m_end (which must never be written).
    virtual Value* getValue(const Value& key) = 0;
    // The value of the index-th entry in iteration order, or &m_end.
    virtual Value* getValueByPos(uint64_t index) = 0;
    virtual const Value* getValue(const Value& key) const = 0;
    virtual const Value* getValueByPos(uint64_t index) const = 0;
    // Removes the entry and returns its value; none when absent.
    virtual Value erase(const Value& key) = 0;
    virtual void clear() = 0;
    virtual MapIter begin() = 0;
    virtual MapIter end() = 0;
    virtual MapIter find(const Value& key) = 0;
    // Removes the entry at it and leaves it at the entry that followed; the
    // end position, or an iterator of another kind of map, does nothing.
    virtual void erase(MapIter& it) = 0;
    virtual MapConstIter begin() const = 0;
    virtual MapConstIter end() const = 0;
    virtual MapConstIter find(const Value& key) const = 0;

    // Reads "key value key value ..." separated by blanks and line feeds into
    // string entries. Tokens are numbered from 1; the first `first` are
    // skipped and none beyond number `last` is used. 0, or -1 when a key has
    // no following token (entries read before stay).
    int32_t loadProperties(const char* text, uint64_t first, uint64_t last);
    // The whole file through loadProperties; -1 also when it cannot be read.
    int32_t loadPropertiesFromFile(const char* path);

    // The end sentinel of pointer lookups: a none value.
    static Value m_end;
};

}  // namespace Core
