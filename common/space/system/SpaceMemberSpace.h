#pragma once

#include "common/space/system/SystemSpace.h"
#include <mutex>
#include <vector>

#include "common/space/main/SpaceMemberDescriptor.h"
#include "common/space/query/main/tree/QueryNode.h"
#include "core/collection/MemberIdList.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

// "$space_members": which member holds which space in which role. Only the
// records of this member's view are here yet, kept in this process and read
// through a condition tree; the system space itself comes with the system
// spaces. A record is seen as a map of "space_name", "member_id" (text form)
// and "peer_state".
class SpaceMemberEvent;

class SpaceMemberSpace : public SystemSpace {
public:
    Settings getSettings() const override;
    std::vector<const char*> getKeyFields() const override { return {"space_name", "member_id"}; }
    SpaceMemberSpace();
    ~SpaceMemberSpace() override;

    // Records the member's role in its space, replacing an earlier record of
    // the same space and member.
    void putSpaceMember(SpaceMemberDescriptor* descriptor);
    // Forgets the member's record of the space; an absent one changes nothing.
    void removeSpaceMember(const Core::StringValue& spaceName, const Core::MemberId& member);
    // Applies one change of a space group: an add or update records the
    // event's descriptor, a remove forgets it, a connection update changes
    // nothing; any other kind is "bad_event". On the space's actor.
    Core::Ref<Core::Exception> processSpaceMemberEvent(SpaceMemberEvent* event);
    // The members whose record the condition holds for, in record order.
    // The condition is evaluated, never parsed: a name inside it stays data.
    Core::Ref<Core::Exception> getMembers(Core::MemberIdList& members, const QueryNode* condition) const;

private:
    mutable std::mutex m_lock;
    std::vector<Core::Ref<SpaceMemberDescriptor>> m_records;
};
