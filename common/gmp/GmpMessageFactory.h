#pragma once

#include <cstdint>

#include "common/space/main/MemberDescriptor.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "core/collection/Map.h"
#include "core/collection/Set.h"
#include "core/collection/Vector.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"
#include "core/model/ObjectHandler.h"
#include "core/services/basic/MemberId.h"

class Group;
class SpaceGroup;

// Builds every membership message: a new tree map with a "name" entry and the
// message's keys, taken from the group at the moment of building. Object
// values refer to the live objects, so a message shows them as they are when
// it is encoded. Builders never fail; those that read the group run only
// after init.
class GmpMessageFactory {
public:
    GmpMessageFactory();
    ~GmpMessageFactory();
    GmpMessageFactory(const GmpMessageFactory&) = delete;
    GmpMessageFactory& operator=(const GmpMessageFactory&) = delete;

    void init(const Core::StringValue& name, Group* group, Core::Map* spaceGroups);
    const Core::StringValue& getName() const { return m_name; }

    // Metaspace membership.
    Core::Ref<Core::Map> createHello() const;
    Core::Ref<Core::Map> createHelloReply() const;
    Core::Ref<Core::Map> createJoinMetaspace() const;
    Core::Ref<Core::Map> createLeaveMetaspace() const;
    Core::Ref<Core::Map> createOkToLeaveMetaspace() const;
    Core::Ref<Core::Map> createGetGlobalMemberList() const;
    Core::Ref<Core::Map> createNameNotAvailable() const;
    Core::Ref<Core::Map> createContactNewManager() const;
    Core::Ref<Core::Map> createMetaspaceSuspended() const;
    Core::Ref<Core::Map> createUpdateConnection() const;
    Core::Ref<Core::Map> createNotManager() const;
    Core::Ref<Core::Map> createBadConnection(const Core::StringValue& text) const;
    Core::Ref<Core::Map> createKillMsg() const;
    Core::Ref<Core::Map> createGetManager() const;
    Core::Ref<Core::Map> createGetManagerReply(MemberDescriptor* manager) const;
    Core::Ref<Core::Map> createMemberHeartbeat() const;
    Core::Ref<Core::Map> createManagerHeartbeat() const;
    Core::Ref<Core::Map> createDiscoveryHeartbeat() const;
    Core::Ref<Core::Map> createVerifyManager() const;
    Core::Ref<Core::Map> createVerifyManagerReply() const;
    Core::Ref<Core::Map> createManagerNotify(MemberDescriptor* lost) const;
    Core::Ref<Core::Map> createMemberReconnected(const Core::MemberId& id) const;
    Core::Ref<Core::Map> createReconnect() const;
    Core::Ref<Core::Map> createReconnectReply() const;
    Core::Ref<Core::Map> createRediscoverMsg(MemberDescriptor* receiver) const;
    Core::Ref<Core::Map> createResetMsg(MemberDescriptor* manager) const;
    Core::Ref<Core::Map> createSuspendMetaspace() const;
    Core::Ref<Core::Map> createResumeMetaspace() const;
    Core::Ref<Core::Map> createClusterResume() const;
    // Reads nothing of the factory: callable on one never initialised.
    Core::Ref<Core::Map> createContinueReset(MemberDescriptor* manager);

    // Global member list and cluster update.
    Core::Ref<Core::Map> createGlobalMemberList(Group* group, Core::Vector* spaceGroups) const;
    Core::Ref<Core::Map> createGlobalMemberList(SpaceGroup* spaceGroup) const;
    Core::Ref<Core::Map> createGlobalMemberList() const;
    Core::Ref<Core::Map> createClusterUpdate(Core::Set* dropSet) const;

    // Space membership.
    Core::Ref<Core::Map> createJoinSpace(const Core::StringValue& spaceName,
                                         Core::ObjectHandler* handler, int32_t priority) const;
    Core::Ref<Core::Map> createLeaveSpace(const Core::StringValue& spaceName) const;
    Core::Ref<Core::Map> createPreparePeerRole(const Core::StringValue& spaceName,
                                               SpaceMemberDescriptor::PeerState peerState) const;
    Core::Ref<Core::Map> createSyncedView(const Core::StringValue& spaceName, uint32_t viewNum) const;
    Core::Ref<Core::Map> createAcceptedView(const Core::StringValue& spaceName,
                                            uint32_t viewNum) const;

private:
    MemberDescriptor* localDescriptor() const;
    MemberDescriptor* managerDescriptor() const;
    MemberDescriptor::Role localRole() const;

    Core::StringValue m_name;
    Core::Ref<Group> m_group;
    Core::Ref<Core::Map> m_spaceGroups;
};
