#pragma once

#include <iosfwd>

#include "common/space/query/main/tree/FieldValueNode.h"
#include "core/collection/TVector.h"
#include "core/lang/Object.h"

// The assignments of one update, in the order of the text. Checked where the
// update is issued (validate) and applied to each matching entry (visit),
// either into a new tuple or in place into the stored one.
class FieldValueNodeList : public Core::Object, public Core::TVector<Core::Ref<FieldValueNode>> {
public:
    FieldValueNodeList();
    ~FieldValueNodeList() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, each assignment as a complete object, end (no count).
    void serialize(Core::Encoder& encoder) const override;
    // Appends the assignments read up to the end item; any item that is not
    // a FieldValueNode that reads fails the read.
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Takes a reference of its own; a null assignment is not appended.
    bool append(FieldValueNode* node);

    // Validates every assignment in order; the first failure is returned.
    Core::Ref<Core::Exception> validate(const Core::TupleAdapter& tuple, Core::TupleDef* def,
                                        bool inPlace) const;
    // Applies the assignments in order. Without in place every expression
    // sees the old values and result receives a new tuple of def; in place
    // tuple itself changes (each assignment sees the ones before it) and
    // result is not touched. On failure result is not touched; in place the
    // assignments before the failing one stay written.
    Core::Ref<Core::Exception> visit(Core::Ref<Core::Tuple>& result, Core::Tuple* tuple,
                                     bool inPlace, Core::TupleDef* def, long& ttl) const;

    static const Core::Type TYPE;
    static const Core::TClass<FieldValueNodeList> CLASS;
};
