#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/space/main/MemberDescriptor.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"

// What a membership listener receives: a member added, updated or removed.
class MemberEvent : public Core::Object {
public:
    enum Event : int32_t { add_member_event = 0, update_member_event = 1, remove_member_event = 2 };

    MemberEvent(Event event, MemberDescriptor* md);
    ~MemberEvent() override;

    Event getEvent() const { return m_event; }
    MemberDescriptor* getMemberDescriptor() const { return m_descriptor.get(); }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    static const char* getEventAsString(int32_t event);

private:
    Event m_event;
    Core::Ref<MemberDescriptor> m_descriptor;
};
