#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/gmp/GmpRoute.h"
#include "common/gmp/MemberEvent.h"
#include "common/gmp/metaspace/Member.h"
#include "common/gmp/metaspace/MemberMap.h"
#include "common/space/main/MemberDescriptor.h"
#include "core/collection/Map.h"
#include "core/collection/Set.h"
#include "core/collection/TVector.h"
#include "core/collection/TreeMap.h"
#include "core/collection/TreeSet.h"
#include "core/collection/Vector.h"
#include "core/lang/Exception.h"
#include "core/lang/Object.h"
#include "core/lang/StringValue.h"
#include "core/model/ObjectHandler.h"
#include "core/services/transport/base/Dispatcher.h"
#include "core/services/transport/base/McConnection.h"
#include "core/services/transport/base/Transport.h"
#include "core/time/Timer.h"

class AdvisoryManager;
class ConnectionManager;
class DiscoveryManager;
class Gmp;
class GmpActor;
class GmpMessageFactory;
class GmpTransport;
class LocalMember;
class MemberManager;
class SpaceGroup;
class SpaceProcessor;

// The local member's picture of the membership of one metaspace: every member
// it knows, which are approved, the member list in member order (whose last
// member that can be manager is the manager), the members being
// authenticated, the sequence number, cluster id and GMP state, the
// membership listeners, the group timers and the connections it owns. Used
// only on the membership actor's thread; it has no lock.
class Group : public Core::Object {
public:
    enum GmpState : uint32_t { ACTIVE = 0, SUSPENDED = 1 };

    Group();
    ~Group() override;

    // Takes the name, the actor and the other parts from the front; creates
    // the two group timers, the multicast discovery connection (with
    // multicast discovery) and the update chain.
    Core::Ref<Core::Exception> init(Gmp* gmp, Core::Transport* mcTransport,
                                    Core::Transport* ucTransport, Core::Dispatcher* dispatcher);
    void stop();
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;
    static const char* getGmpStateAsString(int32_t state);

    // --- lookups and counts ---
    Member* getApprovedMember(const Core::MemberId& id) const;
    Member* getMemberById(const Core::MemberId& id) const;
    Member* findMemberByIpPort(uint32_t ip, uint16_t port) const;
    Member* findMemberByIpPort(MemberDescriptor* md) const;
    Member* findMemberByMemberName(const Core::StringValue& name) const;
    bool memberExistsByName(const Core::StringValue& name) const;
    uint32_t getMemberCount() const;
    uint32_t getMemberCountPrecise() const;
    bool isWaitingForHelloReplies() const;
    bool isVerifyManagerComplete() const;
    bool isLeaving() const;
    AdvisoryManager* getAdvisoryManager() const;

    // --- membership changes ---
    void approveMember(Member* member);
    void unapproveMember(Member* member);
    void addNewMember(MemberDescriptor* md);
    void updateMember(MemberDescriptor* md);
    void removeMember(Member* member);
    void removeOldMember(MemberDescriptor* md);
    void removeAllMembers();
    // Keeps a member known without approving it (a peer that said hello).
    void addMember(Member* member);

    // --- authenticating members, keyed by address and port ---
    void addAuthenticatingMember(Member* member, Core::Map* hello);
    Member* getAuthenticatingMember(MemberDescriptor* md) const;
    Core::Map* getAuthenticatingMemberHello(MemberDescriptor* md) const;
    void removeAuthenticatingMember(MemberDescriptor* md, bool erase);
    uint64_t getAuthenticatingCount() const { return m_authenticatingMembers->size(); }
    uint64_t getAuthenticatingHelloCount() const { return m_authenticatingHellos->size(); }

    // --- membership listeners ---
    Core::Ref<Core::Exception> attachListener(Core::Map* request);
    Core::Ref<Core::Exception> detachListener(Core::Map* request);
    Core::Ref<Core::Exception> notifyListeners(MemberEvent::Event event, Member* member);
    uint64_t getListenerCount() const { return m_listeners.size(); }

    // --- manager choice ---
    Member* getManager() const;
    Member* getFutureManager() const;
    Core::Ref<Core::Exception> configureManager(Member* previous);
    void verifyManager();

    // --- member list merge and lost members ---
    Core::Ref<Core::Exception> processMemberList(Core::Set* memberList);
    Core::Ref<Core::Exception> processMML(Core::Set* memberList);
    Core::Ref<Core::Exception> revisitMML();
    void cleanupDisconnectedMembers();
    bool isLocalMemberLeftOut() const;

    // --- group updates and timers ---
    // The member list along the update chain.
    Core::Ref<Core::Exception> sendGlobalMemberList(Group* group, Core::Vector* spaceGroups);
    // The whole list; with md, md's member is one more recipient after the
    // local member (a member that is leaving).
    Core::Ref<Core::Exception> sendGlobalMemberList();
    Core::Ref<Core::Exception> sendGlobalMemberList(MemberDescriptor* md);
    // One space's list only, without the metaspace member list.
    Core::Ref<Core::Exception> sendGlobalMemberList(SpaceGroup* spaceGroup);
    // The approved members that are not lost, preferred manager first, and
    // the local member last.
    Core::Ref<GmpRoute> getRoute() const;
    Core::Ref<Core::Exception> sendUpdate(const Core::Ref<Core::Map>& msg, MemberDescriptor* extra);
    // The manager's drop set of inactive members, along the chain (a
    // non-manager sends nothing).
    Core::Ref<Core::Exception> sendClusterUpdate();
    // Per approved remote member: msg to the live ones; the reset message and
    // the heartbeat to all; verify-manager to the live ones. A member that
    // cannot be reached does not stop the walk. The last two re-arm the
    // heartbeat timer and return its error.
    Core::Ref<Core::Exception> sendToAll(Core::Map* msg);
    Core::Ref<Core::Exception> sendResetMsg(MemberDescriptor* md);
    Core::Ref<Core::Exception> sendVerifyManager();
    Core::Ref<Core::Exception> sendGroupHeartbeat();
    // The manager's heartbeat on the multicast connection (multicast
    // discovery and manager role only).
    Core::Ref<Core::Exception> sendMcManagerHeartbeat();
    // The discovery heartbeat on the multicast discovery connection.
    Core::Ref<Core::Exception> sendDiscoveryHeartbeat();
    Core::Ref<Core::Exception> startGroupHeartbeatTimer();
    void stopGroupHeartbeatTimer();
    void startClusterUpdateTimer();
    void stopClusterUpdateTimer();

    // --- fields the protocol reads and writes ---
    const Core::StringValue& getName() const { return m_name; }
    const Core::StringValue& getClusterId() const { return m_clusterId; }
    void setClusterId(const Core::StringValue& id) { m_clusterId = id; }
    uint32_t getSequenceNum() const { return m_sequenceNum; }
    void setSequenceNum(uint32_t n) { m_sequenceNum = n; }
    GmpState getGmpState() const { return m_gmpState; }
    void setGmpState(GmpState state) { m_gmpState = state; }
    int32_t getMulticastDiscovery() const { return m_multicastDiscovery; }
    void setMulticastDiscovery(int32_t v) { m_multicastDiscovery = v; }
    bool isDisconnectPending() const { return m_disconnectPending; }
    void setDisconnectPending(bool v) { m_disconnectPending = v; }
    LocalMember* getLocalMember() const { return m_localMember; }
    MemberMap* getMembersById() { return &m_membersById; }
    MemberMap* getApproved() const { return m_approved.get(); }
    Core::TreeSet* getMembers() const { return m_members.get(); }
    GmpTransport* getGmpTransport() const { return m_gmpTransport.get(); }
    GmpActor* getGmpActor() const { return m_gmpActor; }
    GmpMessageFactory* getMessageFactory() const { return m_msgFactory; }
    ConnectionManager* getConnectionManager() const { return m_connectionManager; }
    DiscoveryManager* getDiscoveryManager() const { return m_discoveryManager; }
    SpaceProcessor* getSpaceProcessor() const { return m_spaceProcessor; }
    MemberManager* getMemberManager() const { return m_memberManager; }
    Core::Transport* getUcTransport() const { return m_ucTransport; }
    Core::Dispatcher* getDispatcher() const { return m_dispatcher; }
    Core::McConnection* getMcConnection() const { return m_mcConnection.get(); }
    Core::Timer* getGroupHeartbeatTimer() const { return m_groupHeartbeatTimer.get(); }
    Core::Timer* getClusterUpdateTimer() const { return m_clusterUpdateTimer.get(); }

private:
    struct Listener {
        Core::Ref<Core::ObjectHandler> handler;
        int32_t priority;
    };

    Core::Ref<MemberDescriptor> addressKey(MemberDescriptor* md) const;
    void eraseFromMemberList(const Core::MemberId& id);
    void logListenerError(const Core::Ref<Core::Exception>& err) const;
    bool isLost(Member* member) const;
    bool isLocalManager() const;

    Core::StringValue m_name;
    Core::StringValue m_clusterId;
    GmpActor* m_gmpActor;
    SpaceProcessor* m_spaceProcessor;
    GmpMessageFactory* m_msgFactory;
    MemberManager* m_memberManager;
    ConnectionManager* m_connectionManager;
    DiscoveryManager* m_discoveryManager;
    Core::TVector<Listener> m_listeners;
    LocalMember* m_localMember;
    MemberMap m_membersById;
    Core::Ref<MemberMap> m_approved;
    Core::Ref<Core::TreeSet> m_members;
    bool m_disconnectPending;
    Core::Ref<Core::TreeMap> m_authenticatingMembers;
    Core::Ref<Core::TreeMap> m_authenticatingHellos;
    Core::Ref<Core::Timer> m_groupHeartbeatTimer;
    Core::Ref<Core::Timer> m_clusterUpdateTimer;
    Core::Transport* m_mcTransport;
    Core::Transport* m_ucTransport;
    Core::Dispatcher* m_dispatcher;
    Core::Ref<Core::McConnection> m_mcConnection;
    uint32_t m_sequenceNum;
    int32_t m_multicastDiscovery;
    Core::Ref<GmpTransport> m_gmpTransport;
    GmpState m_gmpState;
};
