#pragma once

#include "common/space/main/operation/Op.h"
#include "core/collection/TVector.h"
#include "core/lang/Object.h"

// The records of applied writes in the order they were applied.
class OpList : public Core::Object, public Core::TVector<Core::Ref<Op>> {
public:
    OpList();
    ~OpList() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, each record's own block, end.
    void serialize(Core::Encoder& encoder) const override;
    // Appends each record read; anything that is not a record fails it.
    int32_t deserialize(Core::Decoder& decoder) override;
    // "<OpList>" and "</OpList>"; the records are not listed.
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    static const Core::Type TYPE;
    static const Core::TClass<OpList> CLASS;
};
