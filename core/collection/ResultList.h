#pragma once

#include "core/collection/TVector.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

namespace Core {

// The per-entry results of a batch operation or an invocation: for each entry
// an object (a tuple, an exception, an invocation result) or null.
class ResultList : public Object, public TVector<TRef<Object>> {
public:
    ResultList() = default;
    ~ResultList() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // Each object's own serialised form, a null element as a none item.
    void serialize(Encoder& encoder) const override;
    // Appends what it reads. Every element must be a registered object (or
    // none); a scalar, a blob, a string, a date-time or an object that fails
    // to read fails the whole read.
    int32_t deserialize(Decoder& decoder) override;

    static const Core::Type TYPE;
    static const TClass<ResultList> CLASS;
};

}  // namespace Core
