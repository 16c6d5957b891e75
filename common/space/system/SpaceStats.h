#pragma once

#include "core/lang/Object.h"
#include "core/lang/StringValue.h"

// The statistics a member keeps of one space it holds. Only the record's
// identity is here yet; the figures come with statistics collection.
class SpaceStats : public Core::Object {
public:
    SpaceStats(const Core::StringValue& spaceName = Core::StringValue(),
               const Core::StringValue& memberId = Core::StringValue())
        : m_spaceName(spaceName), m_memberId(memberId) {}
    ~SpaceStats() override;

    const Core::StringValue& getSpaceName() const { return m_spaceName; }
    // The member's id in text form.
    const Core::StringValue& getMemberId() const { return m_memberId; }

private:
    Core::StringValue m_spaceName;
    Core::StringValue m_memberId;
};
