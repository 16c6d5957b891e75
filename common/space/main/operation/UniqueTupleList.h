#pragma once

#include "common/space/main/operation/UniqueTuple.h"
#include "core/collection/TVector.h"
#include "core/lang/Object.h"

// Result tuples in order: a page or a batch of a query.
class UniqueTupleList : public Core::Object {
public:
    UniqueTupleList();
    ~UniqueTupleList() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header "UniqueTupleList", one "UniqueTuple" block each, end.
    void serialize(Core::Encoder& encoder) const override;
    // Appends the tuples read up to the end item; a failing one fails the
    // list.
    int32_t deserialize(Core::Decoder& decoder) override;

    void add(UniqueTuple* tuple) { m_tuples.push_back(Core::Ref<UniqueTuple>::share(tuple)); }
    uint64_t size() const { return m_tuples.size(); }
    UniqueTuple* get(uint64_t i) const { return m_tuples[i].get(); }
    // Holds def and gives it to every tuple that has none.
    void setTupleDef(Core::TupleDef* def);
    Core::TupleDef* getTupleDef() const { return m_tupleDef.get(); }
    // The elements read that carry a whole tuple, not only a key.
    int32_t getValueTupleCount() const { return m_valueTupleCount; }

    static const Core::Type TYPE;
    static const Core::TClass<UniqueTupleList> CLASS;

private:
    Core::TVector<Core::Ref<UniqueTuple>> m_tuples;
    Core::Ref<Core::TupleDef> m_tupleDef;  // never sent
    int32_t m_valueTupleCount;             // never sent
};
