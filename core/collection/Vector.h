#pragma once

#include "core/collection/List.h"
#include "core/collection/TVector.h"

namespace Core {

// List over a growable array. Elements match when neither compares below the
// other. Appending may move the array, which invalidates element pointers.
class Vector : public List {
public:
    typedef TVector<Value> Container;

    Vector() = default;
    ~Vector() override;

    const Type& getCommonType() const override { return TYPE; }
    void serialize(Encoder& encoder) const override;
    int32_t deserialize(Decoder& decoder) override;
    void streamOut(std::ostream& out, Format format, int indent) const override;
    uint64_t hash(uint64_t seed) const override;

    Ref<Collection> copy() const override;
    bool isOrdered() const override { return true; }
    uint64_t size() const override { return m_vector.size(); }
    // Appends (duplicates kept); always true.
    bool insert(const Value& value) override;
    bool isExist(const Value& value) const override;
    Value* getValue(const Value& value) override;
    Value* getValueByPos(uint64_t index) override;
    const Value* getValue(const Value& value) const override;
    const Value* getValueByPos(uint64_t index) const override;
    Value erase(const Value& value) override;
    // Destroys the elements and keeps the slots.
    void clear() override;
    CollectionIter begin() override;
    CollectionIter end() override;
    CollectionIter find(const Value& value) override;
    void erase(CollectionIter& it) override;
    CollectionConstIter begin() const override;
    CollectionConstIter end() const override;
    CollectionConstIter find(const Value& value) const override;

    Value* front() override;
    Value* back() override;
    const Value* front() const override;
    const Value* back() const override;
    void pushBack(const Value& value) override;
    Value popBack() override;

    Container& getContainer() { return m_vector; }
    const Container& getContainer() const { return m_vector; }

    static const Type TYPE;
    static const TClass<Vector> CLASS;

private:
    Container m_vector;
};

}  // namespace Core
