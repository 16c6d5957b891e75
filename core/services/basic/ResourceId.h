#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/services/basic/MemberId.h"

namespace Core {

// Names what a member creates: the creating member's id and a 64-bit number.
// Filled once (by its maker, a read or fromString) before it is shared.
class ResourceId : public Object {
public:
    ResourceId() : m_number(0) {}
    ResourceId(const MemberId& id, uint64_t number) : m_id(id), m_number(number) {}

    const Type& getCommonType() const override { return TYPE; }
    // By member id image, then by number (unsigned); -1, 0 or 1.
    int64_t compare(const Object* other) const override;
    // An object item "ResourceId": the member id's four items, the number.
    void serialize(Encoder& encoder) const override;
    // Skips members after the number that a newer writer added. Fields
    // change only when the whole item reads.
    int32_t deserialize(Decoder& decoder) override;
    // "<ResourceId> " text form " </ResourceId>" after indent tabs.
    void streamOut(std::ostream& out, Format format, int indent) const override;
    uint64_t hash(uint64_t seed) const override;

    // The member id's text form, "-", the number in lower-case hex.
    StringValue toString() const;
    // "invalid_arg" unless the text has exactly five fields; nothing is
    // changed then.
    Ref<Exception> fromString(const StringValue& text);

    const MemberId& getId() const { return m_id; }
    uint64_t getNumber() const { return m_number; }
    void setId(const MemberId& id) { m_id = id; }
    void setNumber(uint64_t number) { m_number = number; }

    static const Type TYPE;
    static const TClass<ResourceId> CLASS;

private:
    MemberId m_id;
    uint64_t m_number;
};

}  // namespace Core
