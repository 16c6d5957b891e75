#pragma once

#include "core/collection/TRbTree.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/system/NicInfo.h"

namespace Core {

// Interface records of a sample by name, in byte order of the names; a
// second insert under a name replaces the first.
class NicInfoMap : public Object, public TMap<StringValue, Ref<NicInfo>, TComparator<StringValue>> {
public:
    NicInfoMap() = default;
    ~NicInfoMap() override;
};

}  // namespace Core
