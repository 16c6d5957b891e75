#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/space/main/SpaceMember.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

// One member of one space added, updated, removed or moved to a new
// connection. Built on the membership actor, read by the listeners: the
// descriptor is a copy taken when the event is built, so later changes of
// the group do not show in it; the member is the live object.
class SpaceMemberEvent : public Core::Object {
public:
    // The numbers differ from MemberEvent's on purpose: listeners of both
    // kinds tell them apart by class.
    enum Event : int32_t {
        no_event = 0,
        add_member_event = 1,
        remove_member_event = 2,
        update_member_event = 3,
        update_connection_event = 4,
    };

    SpaceMemberEvent(const Core::StringValue& spaceName, Event event, SpaceMember* member,
                     uint32_t viewNum, uint32_t sequenceNum);
    ~SpaceMemberEvent() override;

    const Core::StringValue& getSpaceName() const { return m_spaceName; }
    Event getEvent() const { return m_event; }
    SpaceMember* getSpaceMember() const { return m_member.get(); }
    SpaceMemberDescriptor* getSpaceMemberDescriptor() const { return m_descriptor.get(); }
    uint32_t getViewNum() const { return m_viewNum; }
    uint32_t getSequenceNum() const { return m_sequenceNum; }

    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    // Names for 0 to 3; anything else (the connection event too) "bad_event".
    static const char* getEventAsString(int32_t event);

private:
    Core::StringValue m_spaceName;
    Event m_event;
    Core::Ref<SpaceMember> m_member;
    Core::Ref<SpaceMemberDescriptor> m_descriptor;
    uint32_t m_viewNum;
    uint32_t m_sequenceNum;
};
