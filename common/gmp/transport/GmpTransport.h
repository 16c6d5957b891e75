#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/space/main/MemberDescriptor.h"
#include "core/collection/TList.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/lang/Value.h"
#include "core/services/basic/MemberId.h"

class Group;
class GmpActor;

// The update chain: carries the manager's updates from member to member and
// back to the manager. This is the part the member group and the members
// use: its role, which follows the local member's, the outbox of updates
// handed to it, and the drop notice for a member that left the route.
class GmpTransport : public Core::Object {
public:
    GmpTransport();
    ~GmpTransport() override;

    void init(const Core::StringValue& name, Group* group, GmpActor* actor);
    // Empties the outbox.
    void stop();

    // Follows the local member's role. A manager that becomes a member
    // empties its outbox and takes the member role: its old updates are
    // the new manager's to repeat.
    Core::Ref<Core::Exception> setRole(MemberDescriptor::Role role);
    MemberDescriptor::Role getRole() const { return m_role; }

    // Keeps an update for the route of the current members.
    Core::Ref<Core::Exception> sendMsg(const Core::Value& payload);
    uint64_t getOutboxSize() const { return m_outbox.size(); }
    const Core::Value& getOutboxBack() const { return m_outbox.back(); }

    // The update-chain timer expired: outstanding updates go out again.
    Core::Ref<Core::Exception> processChainTimeout();

    // Takes id off the routes of the outstanding updates.
    Core::Ref<Core::Exception> notifyDrop(const Core::MemberId& id);
    uint32_t getDropCount() const { return m_drops; }

private:
    Core::StringValue m_name;
    Group* m_group;
    GmpActor* m_actor;
    MemberDescriptor::Role m_role;
    Core::TList<Core::Value> m_outbox;
    uint32_t m_drops;
};
