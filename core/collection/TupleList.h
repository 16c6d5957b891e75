#pragma once

#include <iosfwd>

#include "core/collection/TVector.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

namespace Core {

// The tuples of a batch operation, in order; an element may be null. The
// list's tuple definition is given to every tuple it reads, so images read
// through a list are checked against it on arrival.
class TupleList : public Object, public TVector<TRef<Tuple>> {
public:
    // Takes a reference of its own to def, which may be null.
    explicit TupleList(TupleDef* def = nullptr);
    ~TupleList() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Each tuple as a nested object, a null element as a none item.
    void serialize(Encoder& encoder) const override;
    // Appends what it reads; a tuple that fails to read (a malformed image
    // included) fails the whole read, keeping the elements read before it.
    int32_t deserialize(Decoder& decoder) override;
    // Each tuple in format 1 at depth 0, a null element as "NULL".
    void streamOut(std::ostream& out, Format format, int indent) const override;

    TupleDef* getTupleDef() const { return m_tupleDef.get(); }
    void setTupleDef(TupleDef* def) { m_tupleDef = Ref<TupleDef>::share(def); }

    static const Core::Type TYPE;
    static const TClass<TupleList> CLASS;

private:
    Ref<TupleDef> m_tupleDef;
};

}  // namespace Core
