#pragma once

#include "common/space/main/operation/PutOptions.h"
#include "core/collection/TVector.h"
#include "core/lang/Object.h"

// One PutOptions per tuple of a batch call, in order.
class PutOptionsList : public Core::Object, public Core::TVector<PutOptions> {
public:
    PutOptionsList();
    ~PutOptionsList() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, each element's own form, end.
    void serialize(Core::Encoder& encoder) const override;
    // Appends each element read into a fresh default one; a failing element
    // fails the list and keeps those before it.
    int32_t deserialize(Core::Decoder& decoder) override;

    static const Core::Type TYPE;
    static const Core::TClass<PutOptionsList> CLASS;
};
