#pragma once

#include <cstdint>

#include "common/gmp/PendingHandlers.h"
#include "core/collection/Map.h"
#include "core/collection/TVector.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/services/basic/MemberId.h"
#include "core/services/transport/base/Dispatcher.h"
#include "core/services/transport/base/Transport.h"
#include "core/services/transport/base/UcConnection.h"
#include "core/time/Timer.h"

class Gmp;
class GmpMessageFactory;
class Group;
class LocalMember;
class Member;
class MemberDescriptor;
class MemberManager;
class RemoteMember;

// Finds the metaspace's manager while the local member joins: over the
// unicast discovery list (connect to every node, ask each for the manager
// once connected and again on a 5-second timer; the first answer naming a
// manager ends the search; a node may become manager itself) or by multicast
// discovery heartbeats (no manager heard within 5 seconds: become manager).
// Hands the answer to the member manager. Used only on the membership
// actor's thread; its timers post to the actor.
class DiscoveryManager {
public:
    DiscoveryManager();
    ~DiscoveryManager();
    DiscoveryManager(const DiscoveryManager&) = delete;
    DiscoveryManager& operator=(const DiscoveryManager&) = delete;

    // Reads "rx_buffer_size", "connect.timeout" and, with unicast discovery,
    // the list in "gmp.transport_url"; creates the timers.
    Core::Ref<Core::Exception> init(Gmp* gmp, Core::Map* configuration);
    // Starts one discovery attempt.
    Core::Ref<Core::Exception> start();
    Core::Ref<Core::Exception> stop();
    // Starts the join over, towards manager when one is given.
    Core::Ref<Core::Exception> reset(MemberDescriptor* manager);
    void setDiscoveredManager(MemberDescriptor* md);
    MemberDescriptor* getDiscoveredManager() const { return m_discoveredManagerMd.get(); }

    // One entry of the unicast discovery list (host-order address).
    void addDiscoveryAddress(uint32_t ip, uint16_t port);
    uint64_t getDiscoveryNodeCount() const { return m_discoveryNodes.size(); }
    uint32_t getDiscoveryNodeIp(uint64_t i) const { return m_discoveryNodes[i].ip; }
    uint16_t getDiscoveryNodePort(uint64_t i) const { return m_discoveryNodes[i].port; }
    // Whether an entry of the list has the address and port of id.
    bool isMemberOfDiscoveryList(const Core::MemberId& id) const;
    bool areAllDiscoveryApproved() const;
    RemoteMember* getDiscoveryMember(const Core::MemberId& id) const;
    uint64_t getDiscoveryMemberCount() const { return m_discoveryMembers.size(); }
    // With unicast discovery, sets the member's discovery-list flag; then
    // re-evaluates the discovery status.
    void memberApproved(Member* member);
    void checkDiscoveryStatus();
    uint32_t getStatusChecks() const { return m_statusChecks; }
    Core::Ref<Core::Exception> connectMember(const Core::StringValue& host,
                                             const Core::StringValue& port);
    Core::Ref<Core::Exception> cleanupConnections();
    // Offers a remote client's authentication map to a member at an address
    // of the discovery list (a controller): first to the usable ones known,
    // then to one connected for the purpose. handled is set when one took
    // it; taken receives that member (else unchanged).
    void processRemoteAuthentication(bool& handled, Core::Map* message, RemoteMember** taken = nullptr);

    Core::Ref<Core::Exception> startMemberConnect(int32_t ms);
    Core::Ref<Core::Exception> startManagerDiscover();
    Core::Ref<Core::Exception> startDiscoveryHeartbeat();
    void stopMemberConnect();
    void stopManagerDiscover();
    void stopDiscoveryHeartbeat();

    // --- rediscovery of lost discovery nodes (manager or potential manager) ---
    // Arms the one-shot rediscovery timer.
    Core::Ref<Core::Exception> startManagerRediscovery();
    void stopManagerRediscovery();
    // One cycle: the rediscover message on each connection opened in the
    // previous cycle to a node still missing or suspected, then new
    // connections to the nodes missing or suspected now.
    Core::Ref<Core::Exception> processManagerRediscoverTimeout(Core::Map* map);
    void contactLostMember(uint32_t ip, uint16_t port);
    void cleanupRediscoveryList();
    uint64_t getRediscoveryCount() const { return m_rediscoveryList.size(); }
    RemoteMember* getRediscoveryMember(uint64_t i) const { return m_rediscoveryList[i].get(); }
    Core::Timer* getManagerRediscoveryTimer() const { return m_managerRediscoveryTimer.get(); }
    // Drops a disconnected member from the discovery connections.
    void onDisconnect(Member* member);

    Core::Ref<Core::Exception> processManagerDiscoverTimeout(Core::Map* map);
    Core::Ref<Core::Exception> processMemberConnectTimeout(Core::Map* map);
    Core::Ref<Core::Exception> processDiscoveryHeartbeatTimer(Core::Map* map);

    // Every message and timer map addressed to the discovery manager: the
    // three timers above go to their handlers; the others are noted until
    // their handlers come.
    Core::Ref<Core::Exception> processMessage(const Core::StringValue& name, Core::Map* msg,
                                              Core::UcConnection* connection);
    const PendingHandlers& getPending() const { return m_pending; }

    // A manager inquiry of a discovering member, answered by this member's
    // state; two joining discovery nodes settle by descriptor order.
    void processGetManager(Core::Map* request, Core::UcConnection* connection);
    // A reply naming another member as manager ends discovery at once; the
    // member-connect timer only bounds the wait for one.
    void processGetManagerReply(Core::Map* reply, Core::UcConnection* connection);
    // Asks a discovery candidate for the manager as soon as its connection
    // is up, rather than at the first member-connect expiry.
    void onCandidateConnected(Core::Connection* connection);
    void processMcDiscoveryHeartbeat(Core::Map* heartbeat);
    MemberDescriptor* getPotentialManager() const { return m_potentialManagerMd.get(); }
    void setPotentialManager(MemberDescriptor* md);

    bool canBeManager() const { return m_canBeManager; }
    void setCanBeManager(bool v) { m_canBeManager = v; }
    int32_t getRetryCount() const { return m_retryCount; }
    int32_t getMaxRetryCount() const { return m_maxRetryCount; }
    Core::Timer* getDiscoveryHeartbeatTimer() const { return m_discoveryHeartbeatTimer.get(); }
    Core::Timer* getManagerDiscoverTimer() const { return m_managerDiscoverTimer.get(); }
    Core::Timer* getMemberConnectTimer() const { return m_memberConnectTimer.get(); }

private:
    struct Address {
        uint32_t ip;
        uint16_t port;
    };
    bool isMulticast() const;
    MemberDescriptor* localDescriptor() const;
    Core::StringValue configText(const char* key) const;
    // The list text of the discovery URL; false when the URL is malformed.
    bool listText(std::string& out) const;
    // Closes the candidates and joins the manager a node named.
    void adoptDiscoveredManager();

    Gmp* m_gmp;
    Core::Ref<Core::Map> m_config;
    Core::TVector<Core::Ref<RemoteMember>> m_discoveryMembers;
    Core::TVector<Core::Ref<RemoteMember>> m_rediscoveryList;
    Core::TVector<Address> m_discoveryNodes;
    Core::Ref<MemberDescriptor> m_discoveredManagerMd;
    Core::Ref<MemberDescriptor> m_potentialManagerMd;
    Core::Ref<Core::Timer> m_managerDiscoverTimer;
    Core::Ref<Core::Timer> m_discoveryHeartbeatTimer;
    Core::Ref<Core::Timer> m_managerRediscoveryTimer;
    Core::Ref<Core::Timer> m_memberConnectTimer;
    bool m_canBeManager;
    int32_t m_retryCount;
    int32_t m_maxRetryCount;
    uint64_t m_rxBufferSize;
    uint32_t m_statusChecks;
    PendingHandlers m_pending;
};
