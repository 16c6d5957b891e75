#pragma once

#include "core/collection/Map.h"
#include "core/collection/THashTable.h"

namespace Core {

// Map in bucket order; lookups by the value's key hash and Value::compare.
// Inserting may resize the table, which invalidates iterators.
class HashMap : public Map {
public:
    typedef THashMap<Value, Value> Container;

    HashMap() = default;
    ~HashMap() override;

    const Type& getCommonType() const override { return TYPE; }
    void serialize(Encoder& encoder) const override;
    int32_t deserialize(Decoder& decoder) override;
    void streamOut(std::ostream& out, Format format, int indent) const override;
    uint64_t hash(uint64_t seed) const override;

    Ref<Map> copy() const override;
    bool isOrdered() const override { return false; }
    uint64_t size() const override { return m_map.size(); }
    bool insert(const Value& key, const Value& value) override;
    bool isExist(const Value& key) const override;
    Value* getValue(const Value& key) override;
    Value* getValueByPos(uint64_t index) override;
    const Value* getValue(const Value& key) const override;
    const Value* getValueByPos(uint64_t index) const override;
    Value erase(const Value& key) override;
    void clear() override;
    MapIter begin() override;
    MapIter end() override;
    MapIter find(const Value& key) override;
    void erase(MapIter& it) override;
    MapConstIter begin() const override;
    MapConstIter end() const override;
    MapConstIter find(const Value& key) const override;

    Container& getContainer() { return m_map; }
    const Container& getContainer() const { return m_map; }

    static const Type TYPE;
    static const TClass<HashMap> CLASS;

private:
    Container m_map;
};

}  // namespace Core
