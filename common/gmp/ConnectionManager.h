#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>

#include "common/gmp/PendingHandlers.h"
#include "core/collection/Map.h"
#include "core/collection/MemberIdSet.h"
#include "core/lang/Ref.h"
#include "core/collection/Set.h"
#include "core/lang/Object.h"
#include "core/services/basic/MemberId.h"
#include "core/services/transport/base/ConnectEvent.h"
#include "core/services/transport/base/DisconnectEvent.h"
#include "core/services/transport/base/UcConnection.h"
#include "core/time/Timer.h"

class Gmp;
class MemberDescriptor;
class RemoteMember;

// What happens to a member whose connection broke: it becomes a suspect and
// is reconnected; once the member time-out and a grace period pass after the
// latest loss without its return, the suspects are dropped from the group.
// While the suspects live on more hosts than the cluster suspend threshold
// allows, nothing is dropped (the cluster stays suspended) until they come
// back, restart, leave the group or the cluster is resumed. Used only on the
// membership actor's thread; its timer posts to the actor.
class ConnectionManager {
public:
    enum SuspectStatus : int32_t { member_waiting = 0, member_restarted = 1 };

    ConnectionManager();
    ~ConnectionManager();
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    // Reads "member.timeout" (default MEMBER_TIMEOUT) and
    // "cluster.suspend_threshold" (default -1, no limit) and creates the
    // connection timer.
    void init(Gmp* gmp, Core::Map* configuration);
    // Cancels the timer and forgets the suspects.
    void stop();

    // The first descriptor, walking the set from its last towards its first,
    // whose member is the local member, or a remote member neither suspected
    // nor dropped; null when there is none. Borrowed from the set.
    MemberDescriptor* getPotentialManager(Core::Set* memberList) const;
    bool isSuspected(uint32_t ip, uint16_t port) const;
    bool isSuspected(const Core::MemberId& id) const { return m_suspects.count(id) != 0; }
    bool hasSuspectedMembers() const { return !m_suspects.empty(); }
    // The suspect's status; member_waiting for one that is not a suspect.
    SuspectStatus getStatus(const Core::MemberId& id) const;
    static const char* getSuspectStatus(int32_t status);

    // Every membership message and timer map addressed to this part.
    Core::Ref<Core::Exception> processMessage(const Core::StringValue& name, Core::Map* msg,
                                              Core::UcConnection* connection);
    const PendingHandlers& getPending() const { return m_pending; }
    // Connection events of member connections.
    Core::Ref<Core::Exception> processConnectEvent(Core::ConnectEvent* event);
    Core::Ref<Core::Exception> processDisconnectEvent(Core::DisconnectEvent* event);
    // First expiry: grace period; second: the drop.
    Core::Ref<Core::Exception> processConnectionTimeout(Core::Map* map);
    // End of the wait for the cluster update after taking over as manager.
    Core::Ref<Core::Exception> processClusterUpdateTimeout(Core::Map* map);

    // An approved member's connection broke: it becomes a suspect (once),
    // the drop is scheduled when the impacted hosts are within the
    // threshold, and it is asked to reconnect.
    void suspectMemberLost(RemoteMember* member);
    // A suspect's connection came back.
    void memberReconnected(const Core::MemberId& id);
    // Drops every suspect; the next manager takes over when the lost one
    // was the manager.
    Core::Ref<Core::Exception> handleDisconnects();
    // A member at a suspect's address and port restarted: once no suspect
    // still waits, the drop happens at once.
    Core::Ref<Core::Exception> suspectedMemberRestarted(MemberDescriptor* md);
    // A new map from each approved suspect's one-line text to its status.
    void getClusterInfo(Core::Ref<Core::Map>& out) const;

    uint32_t getConnectEvents() const { return m_connectEvents; }
    uint32_t getDisconnectEvents() const { return m_disconnectEvents; }
    uint64_t getMemberTimeout() const { return m_memberTimeout; }
    int32_t getClusterSuspendThreshold() const { return m_clusterSuspendThreshold; }
    bool isWaitingClusterUpdate() const { return m_waitingClusterUpdate; }
    Core::Timer* getConnectionTimer() const { return m_connectionTimer.get(); }
    Core::MemberIdSet* getReconnectedMemberIds() const { return m_reconnectedIds.get(); }

    // A suspect (member_waiting) without the loss handling.
    void addSuspect(const Core::MemberId& id) { m_suspects[id] = member_waiting; }
    // Forgets id as a suspect; with no suspect left the timer stops.
    void removeSuspect(const Core::MemberId& id);

    void streamOut(std::ostream& out, Core::Format format, int indent) const;

private:
    bool isLeaving() const;
    // Distinct host names over the suspects still in the group.
    uint32_t impactedHostCount() const;

    Gmp* m_gmp;
    uint32_t m_connectEvents;
    uint32_t m_disconnectEvents;
    Core::Ref<Core::Timer> m_connectionTimer;
    std::map<Core::MemberId, SuspectStatus> m_suspects;
    Core::Ref<Core::MemberIdSet> m_reconnectedIds;
    bool m_waitingClusterUpdate;
    uint64_t m_memberTimeout;
    int32_t m_clusterSuspendThreshold;
    PendingHandlers m_pending;
};
