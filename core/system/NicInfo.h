#pragma once

#include <cstdint>

#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

namespace Core {

// The traffic of one network interface in a statistics sample. On the
// sampling host both counts are packets, received and transmitted.
class NicInfo : public Object {
public:
    NicInfo();
    NicInfo(StringValue name, unsigned long in, unsigned long out);
    ~NicInfo() override;

    const Type& getCommonType() const override { return TYPE; }
    // Header "NicInfo", the name (string), in and out (uint64), end.
    void serialize(Encoder& encoder) const override;
    // 0, or -1 for another object or a member of the wrong kind; members
    // missing at the end stay at their defaults.
    int32_t deserialize(Decoder& decoder) override;

    const StringValue& getName() const { return m_name; }
    uint64_t getIn() const { return m_in; }
    uint64_t getOut() const { return m_out; }

    static const Type TYPE;
    static const TClass<NicInfo> CLASS;

private:
    StringValue m_name;
    uint64_t m_in;
    uint64_t m_out;
};

}  // namespace Core
