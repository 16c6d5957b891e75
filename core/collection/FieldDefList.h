#pragma once

#include "core/collection/FieldDef.h"
#include "core/collection/TVector.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

namespace Core {

// The ordered field definitions of a tuple definition (or of a sub-tuple or a
// key). Only the vector's operations; never serialised and not registered.
class FieldDefList : public Object, public TVector<TRef<FieldDef>> {
public:
    FieldDefList() = default;
    ~FieldDefList() override;
};

}  // namespace Core
