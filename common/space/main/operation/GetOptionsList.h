#pragma once

#include "common/space/main/operation/GetOptions.h"
#include "core/collection/TVector.h"
#include "core/lang/Object.h"

// One GetOptions per tuple of a batch call, in order.
class GetOptionsList : public Core::Object, public Core::TVector<GetOptions> {
public:
    GetOptionsList();
    ~GetOptionsList() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Header, each element's own form, end.
    void serialize(Core::Encoder& encoder) const override;
    // Appends each element read into a fresh default one; a failing element
    // fails the list and keeps those before it.
    int32_t deserialize(Core::Decoder& decoder) override;

    static const Core::Type TYPE;
    static const Core::TClass<GetOptionsList> CLASS;
};
