#pragma once

#include <iosfwd>

#include "common/space/main/message/MessageItem.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

// The record of one write a space applied, carried in an OpList to
// persisters, routers and the replication log. Its own part is the space
// name, written by each record right after its header.
class Op : public Core::Object {
public:
    Op();
    explicit Op(const Core::StringValue& spaceName);
    ~Op() override;

    const Core::Type& getCommonType() const override { return TYPE; }
    // The space name as one string item.
    void serialize(Core::Encoder& encoder) const override;
    int32_t deserialize(Core::Decoder& decoder) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    const Core::StringValue& getSpaceName() const { return m_spaceName; }

    static const Core::Type TYPE;

protected:
    Core::StringValue m_spaceName;
};
