#pragma once

#include <cstdint>

#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

namespace Core {

// One mounted disk in a statistics sample: its mount point, the bytes free
// to unprivileged users and how full it is.
class DiskInfo : public Object {
public:
    DiskInfo();
    // The used percentage is derived from free and total (100 for a total of
    // 0); the total itself is not kept.
    DiskInfo(StringValue name, unsigned long free, unsigned long total);
    ~DiskInfo() override;

    const Type& getCommonType() const override { return TYPE; }
    // Header "DiskInfo", the name (string), free (uint64), the used
    // percentage as float32, end.
    void serialize(Encoder& encoder) const override;
    // 0, or -1 for another object or a member of the wrong kind; members
    // missing at the end stay at their defaults.
    int32_t deserialize(Decoder& decoder) override;

    const StringValue& getName() const { return m_name; }
    uint64_t getFree() const { return m_free; }
    double getUsedPct() const { return m_usedPct; }

    static const Type TYPE;
    static const TClass<DiskInfo> CLASS;

private:
    StringValue m_name;
    uint64_t m_free;
    double m_usedPct;
};

}  // namespace Core
