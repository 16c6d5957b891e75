#pragma once

#include <iosfwd>

#include "common/gmp/metaspace/Member.h"
#include "core/collection/Map.h"
#include "core/time/Timer.h"

// The process itself as a member of the metaspace: its configuration, whether
// it is a security controller, and the manager multicast heartbeat timer that
// runs while it manages a metaspace that discovers by multicast.
class LocalMember : public Member {
public:
    LocalMember(GmpActor* gmpActor, MemberDescriptor* descriptor);
    ~LocalMember() override;

    // Stores the role; no_role and member cancel the multicast heartbeat,
    // manager (re)starts it and raises the group's sequence number; the update
    // chain follows. Any other role: "bad_member_role".
    Core::Ref<Core::Exception> setRole(MemberDescriptor::Role role) override;
    bool canBeManager() const override { return true; }
    bool isActive() override { return true; }
    bool isActivePrecise() override { return true; }
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // The name is not used.
    void initMemberConfig(const Core::StringValue& name, Core::Map* config);
    Core::Map* getMemberConfig(const Core::StringValue& name) const;

    bool isController() const { return m_controller; }
    void setController(bool controller) { m_controller = controller; }
    Core::Timer* getMcHeartbeatTimer() const { return m_mcHeartbeatTimer.get(); }

private:
    Core::Ref<Core::Timer> m_mcHeartbeatTimer;
    Core::Ref<Core::Map> m_memberConfig;
    bool m_controller;
};
