#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/collection/IndexDef.h"
#include "core/collection/TVector.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

namespace Core {

class TupleDef;

// The secondary indexes of a space definition, in the order they were added.
// Travels as one object: the header, each index definition as a nested
// object, the end.
class IndexDefList : public Object, public TVector<TRef<IndexDef>> {
public:
    IndexDefList() = default;
    ~IndexDefList() override;

    const Core::Type& getCommonType() const override;
    void serialize(Encoder& encoder) const override;
    // Appends what it reads (two definitions of one name are both kept); 0, or
    // -1 when the bytes are not an index-definition list or an element fails.
    int32_t deserialize(Decoder& decoder) override;
    void streamOut(std::ostream& out, Format format, int indent) const override;

    // The first index of that name, or null; not counted.
    IndexDef* getIndexDef(const StringValue& name) const;
    // Removes the first index of that name, keeping the others' order.
    Ref<IndexDef> takeIndexDef(const StringValue& name);
    // Replaces an index of the same name; def goes to the end of the list.
    void addIndexDef(IndexDef* def);

    // Same size and IndexDef::isClone at every position; other not null.
    bool isClone(IndexDefList* other) const;
    // Checks every index that both lists hold (by name) with
    // IndexDef::isCompatible; indexes only one list holds are not compared.
    Ref<Exception> isCompatible(IndexDefList* other) const;
    // Checks every index against a tuple definition: a name, at least one
    // field, and only non-empty names of fields the definition holds.
    // Changes nothing.
    Ref<Exception> build(TupleDef* def) const;

    static const Core::Type TYPE;
    static const TClass<IndexDefList> CLASS;
};

}  // namespace Core
