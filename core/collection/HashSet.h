#pragma once

#include "core/collection/Set.h"
#include "core/collection/THashTable.h"

namespace Core {

// Set in bucket order; lookups by the value's key hash and Value::compare.
// Inserting may resize the table, which invalidates iterators.
class HashSet : public Set {
public:
    typedef THashSet<Value> Container;

    HashSet() = default;
    ~HashSet() override;

    const Type& getCommonType() const override { return TYPE; }
    void serialize(Encoder& encoder) const override;
    int32_t deserialize(Decoder& decoder) override;
    void streamOut(std::ostream& out, Format format, int indent) const override;
    uint64_t hash(uint64_t seed) const override;

    Ref<Collection> copy() const override;
    bool isOrdered() const override { return false; }
    uint64_t size() const override { return m_set.size(); }
    // True when added; an equal element is overwritten (false).
    bool insert(const Value& value) override;
    bool isExist(const Value& value) const override;
    Value* getValue(const Value& value) override;
    Value* getValueByPos(uint64_t index) override;
    const Value* getValue(const Value& value) const override;
    const Value* getValueByPos(uint64_t index) const override;
    Value erase(const Value& value) override;
    // Destroys all nodes and releases the buckets.
    void clear() override;
    CollectionIter begin() override;
    CollectionIter end() override;
    CollectionIter find(const Value& value) override;
    void erase(CollectionIter& it) override;
    CollectionConstIter begin() const override;
    CollectionConstIter end() const override;
    CollectionConstIter find(const Value& value) const override;

    // front and popFront: the first element in iteration order. A hash set
    // has no backward walk, so back and popBack take the last element in
    // iteration order (one forward walk).
    Value* front() override;
    Value* back() override;
    const Value* front() const override;
    const Value* back() const override;
    Value popFront() override;
    Value popBack() override;

    Container& getContainer() { return m_set; }
    const Container& getContainer() const { return m_set; }

    static const Type TYPE;
    static const TClass<HashSet> CLASS;

private:
    Container m_set;
};

}  // namespace Core
