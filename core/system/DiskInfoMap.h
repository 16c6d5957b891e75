#pragma once

#include "core/collection/TRbTree.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/system/DiskInfo.h"

namespace Core {

// Disk records of a sample by mount point, in byte order of the names; a
// second insert under a name replaces the first.
class DiskInfoMap : public Object,
                    public TMap<StringValue, Ref<DiskInfo>, TComparator<StringValue>> {
public:
    DiskInfoMap() = default;
    ~DiskInfoMap() override;
};

}  // namespace Core
