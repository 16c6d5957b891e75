#pragma once

#include <cstdint>

#include "common/gmp/PendingHandlers.h"
#include "core/collection/Map.h"
#include "core/collection/MemberIdSet.h"
#include "core/collection/TRbTree.h"
#include "core/lang/Ref.h"
#include "core/collection/Set.h"
#include "core/services/basic/MemberId.h"
#include "core/services/transport/base/ConnectEvent.h"
#include "core/services/transport/base/DisconnectEvent.h"
#include "core/services/transport/base/UcConnection.h"

// Suspects and drops lost members. This is the part the member group and the
// remote members use: the member time-out, the suspects and the set of
// reconnected member ids.
class Gmp;
class MemberDescriptor;

class ConnectionManager {
public:
    ConnectionManager();
    ~ConnectionManager();

    // Reads "member.timeout" (default MEMBER_TIMEOUT).
    void init(Gmp* gmp, Core::Map* configuration);

    // The first descriptor, walking the set from its last towards its first,
    // whose member is the local member, or a remote member neither suspected
    // nor dropped; null when there is none. Borrowed from the set.
    MemberDescriptor* getPotentialManager(Core::Set* memberList) const;
    bool isSuspected(uint32_t ip, uint16_t port) const;
    // A suspect restarted and joins again; noted until the drop is built.
    Core::Ref<Core::Exception> suspectedMemberRestarted(MemberDescriptor* md);
    bool hasSuspectedMembers() const { return !m_suspects.empty(); }
    uint32_t getConnectEvents() const { return m_connectEvents; }

    // Every membership message and timer map addressed to this part.
    Core::Ref<Core::Exception> processMessage(const Core::StringValue& name, Core::Map* msg,
                                              Core::UcConnection* connection);
    const PendingHandlers& getPending() const { return m_pending; }
    // Connection events of member connections.
    Core::Ref<Core::Exception> processConnectEvent(Core::ConnectEvent* event);
    Core::Ref<Core::Exception> processDisconnectEvent(Core::DisconnectEvent* event);

    uint64_t getMemberTimeout() const { return m_memberTimeout; }
    Core::MemberIdSet* getReconnectedMemberIds() const { return m_reconnectedIds.get(); }

    void addSuspect(const Core::MemberId& id) { m_suspects.insert(id); }
    bool isSuspected(const Core::MemberId& id) const { return m_suspects.contains(id); }
    // Forgets id as a suspect.
    void removeSuspect(const Core::MemberId& id) { m_suspects.erase(id); }

    // Drops every suspect and the reconnected ids (a reset).
    void stop();
    // A suspect came back: no longer suspected, recorded as reconnected and
    // announced to the active members.
    void memberReconnected(const Core::MemberId& id);
    // Replaces info with the suspected members of the group: one-line text
    // to suspect status.
    void getClusterInfo(Core::Ref<Core::Map>& info) const;
    // Deals now with the members still suspected; noted until the drop is built.
    Core::Ref<Core::Exception> handleDisconnects();
    // The cluster update is due (timer or every peer verified the manager).
    Core::Ref<Core::Exception> processClusterUpdateTimeout(Core::Map* timer);
    bool isClusterUpdateAwaited() const { return m_clusterUpdateAwaited; }
    void setClusterUpdateAwaited(bool v) { m_clusterUpdateAwaited = v; }

private:
    Gmp* m_gmp;
    uint32_t m_connectEvents;
    uint64_t m_memberTimeout;
    Core::TSet<Core::MemberId> m_suspects;
    Core::Ref<Core::MemberIdSet> m_reconnectedIds;
    PendingHandlers m_pending;
    bool m_clusterUpdateAwaited = false;
};
