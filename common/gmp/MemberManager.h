#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "common/gmp/PendingHandlers.h"
#include "core/collection/Map.h"
#include "core/collection/Set.h"
#include "common/space/main/MemberDescriptor.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/services/transport/base/Dispatcher.h"
#include "core/services/transport/base/Server.h"
#include "core/services/transport/base/Transport.h"
#include "core/services/transport/base/UcConnection.h"

class AdvisoryManager;
class Gmp;
class Group;
class LocalMember;
class Member;
class MemberDescriptor;
class Metaspace;
class RemoteMember;
class MetaspaceRequest;

// The local member's membership state machine. This is the part the member
// group and the members use: the group and the local member it owns, the
// state, the receive-buffer size of member connections and the manager-change
// hook.
class MemberManager {
public:
    enum State : int32_t {
        state_none = 0,
        initial_state,
        joining_state,
        manager_discovered_state,
        manager_acquainted_state,
        members_discovered_state,
        members_acquianted_state,
        joined_state,
        leaving_state,
        resetting,
    };

    // Creates the group and the local member (without descriptor yet).
    explicit MemberManager(Gmp* gmp);
    ~MemberManager();

    Group* getGroup() const { return m_group.get(); }
    LocalMember* getLocalMember() const { return m_localMember.get(); }
    // Gives the local member its descriptor and the process configuration.
    void initLocalMember(MemberDescriptor* md, Core::Map* configuration);

    State getState() const { return m_state; }
    // Logs the transition at FINEST, then takes it.
    void setState(State state);
    uint64_t getRxBufferSize() const { return m_rxBufferSize; }
    void setRxBufferSize(uint64_t size) { m_rxBufferSize = size; }
    AdvisoryManager* getAdvisoryManager() const { return m_advisoryManager; }
    void setAdvisoryManager(AdvisoryManager* manager) { m_advisoryManager = manager; }

    // Reads "rx_buffer_size", binds the listen server over the entries of
    // "transport.listen.url" (first that binds wins) and writes the bound
    // address back there, reads "gmp.transport" ("tcp..." selects discovery
    // over the TCP list, "multicast..." or none multicast, anything else
    // leaves it) and initialises the group.
    Core::Ref<Core::Exception> init(Metaspace* metaspace, Gmp* gmp, Core::Transport* discovery,
                                    Core::Transport* unicast, Core::Dispatcher* dispatcher,
                                    Core::Map* configuration);
    // Stops the group and closes the listen server.
    void stop();
    Core::Ref<Core::Exception> openListenSocket(const Core::StringValue& interface,
                                                const Core::StringValue& port);
    Core::Server* getListenServer() const { return m_server.get(); }
    // A new local descriptor (new member id) from the listen address, the
    // time, "metaspace.weight", "node.name" and "node.context"; without a
    // name one is generated and kept in the configuration.
    Core::Ref<Core::Exception> populateLocalDescriptor();

    // Runs one application request at a time ("metaspace.join", "metaspace.leave";
    // the others are refused with "unknown message " + name until built); a
    // second request while one runs is refused with "already processing a
    // request".
    Core::Ref<Core::Exception> processMetaspaceRequest(MetaspaceRequest* request);
    MetaspaceRequest* getCurrentRequest() const { return m_request.get(); }
    // A remote client's authentication: forwarded to a controller and kept
    // under its "session_id" until the controller answers; given back at
    // once with the failure when no controller takes it. Always null.
    Core::Ref<Core::Exception> processRemoteAuthentication(MetaspaceRequest* request);
    // Gives back, with an error, the kept requests forwarded to the
    // controller at ip:port (its link dropped), or all of them when ip and
    // port are 0.
    void failRemoteAuthentications(uint32_t ip, uint16_t port, const char* why);
    uint64_t getRemoteAuthenticationCount() const { return m_remoteAuthRequests.size(); }
    // Requests kept at once at most; more are refused.
    static constexpr size_t MAX_REMOTE_AUTHENTICATIONS = 1024;
    // A connecting member's greeting: admitted (bound to the connection and
    // answered), refused, told to rediscover, or left unanswered.
    Core::Ref<Core::Exception> processHello(Core::Map* hello, Core::UcConnection* connection);
    // One step of a peer's authentication exchange.
    Core::Ref<Core::Exception> processAuthentication(Core::Map* message,
                                                     Core::UcConnection* connection);
    // Every membership message and timer map addressed to the member manager.
    Core::Ref<Core::Exception> processMessage(const Core::StringValue& name, Core::Map* msg,
                                              Core::UcConnection* connection);
    const PendingHandlers& getPending() const { return m_pending; }

    // --- joining ---
    Core::Ref<Core::Exception> processJoinMetaspace();
    // Discovery's answer: the local descriptor makes the local member manager
    // of a new cluster; another descriptor is joined through.
    void onDiscoveryComplete(MemberDescriptor* manager);
    MemberDescriptor* getDiscoveredManager() const { return m_discovered.get(); }
    Core::Ref<Core::Exception> joinMetaspace(MemberDescriptor* manager);
    Core::Ref<Core::Exception> processHelloReply(Core::Map* message, Core::UcConnection* connection);
    // Ends a join with err (none on success): completes the application's
    // request, or after a rejoin of its own resets on an error.
    void onJoin(const Core::Ref<Core::Exception>& err);
    Core::Exception* getJoinError() const { return m_joinError.get(); }
    Core::Ref<Core::Exception> processNameNotAvailable(Core::Map* message, Core::UcConnection* connection);
    Core::Ref<Core::Exception> processMetaspaceSuspended(Core::Map* message, Core::UcConnection* connection);
    // A peer's "bad connection" answer: fails a join in progress, and does
    // nothing otherwise (a joined or leaving member is not disturbed).
    Core::Ref<Core::Exception> processBadConnectionRequest(Core::Map* message, Core::UcConnection* connection);
    // Whether a join is in progress (initial_state to members_acquianted_state).
    bool isJoining() const;

    // --- admission at the manager ---
    Core::Ref<Core::Exception> processJoinMetaspace(Core::Map* message, Core::UcConnection* connection);

    // --- member lists ---
    // Serial-number order with wrap-around: whether received is newer than current.
    static bool isNewerSequence(uint32_t current, uint32_t received);
    Core::Ref<Core::Exception> processGlobalMemberList(Core::Map* message, Core::UcConnection* connection);
    Core::Ref<Core::Exception> processMetaspaceMemberList(Core::Set* memberList);
    Core::Ref<Core::Exception> processGetGlobalMemberList(Core::Map* message, Core::UcConnection* connection);
    Core::Ref<Core::Exception> onChainComplete();
    // The manager's drop set after a loss of connectivity: taken only from
    // the member this member would choose as manager (or any active member
    // once that one is inactive); drops the named members, resets when the
    // local member is among them.
    Core::Ref<Core::Exception> processClusterUpdate(Core::Map* message, Core::UcConnection* connection);
    // The suspects and their status (the answer to a cluster "info" request).
    void processClusterInfo(Core::Ref<Core::Map>& info);

    // --- leaving ---
    Core::Ref<Core::Exception> processLeaveMetaspace();
    Core::Ref<Core::Exception> prepareToLeaveMetaspace();
    Core::Ref<Core::Exception> leave();
    Core::Ref<Core::Exception> processLeaveMetaspace(Core::Map* message, Core::UcConnection* connection);
    void onLeave(Core::Object* result);

    // --- resets and conflicting managers ---
    // Throws the membership away and joins again, through manager when given,
    // else by discovery: at once while a request waits, else after the spaces
    // were left (state resetting until "gmp.continue_reset" arrives).
    Core::Ref<Core::Exception> reset(MemberDescriptor* manager);
    uint32_t getResetCount() const { return m_resets; }
    Core::Ref<Core::Exception> continueReset(Core::Map* message);
    Core::Ref<Core::Exception> processResetMsg(Core::Map* message, Core::UcConnection* connection);
    Core::Ref<Core::Exception> processKillMsg(Core::Map* message, Core::UcConnection* connection);
    Core::Ref<Core::Exception> processRediscoverMsg(Core::Map* message, Core::UcConnection* connection);
    Core::Ref<Core::Exception> processNotManager(Core::Map* message, Core::UcConnection* connection);
    Core::Ref<Core::Exception> processContactNewManager(Core::Map* message, Core::UcConnection* connection);

    // --- manager heartbeat and partitions ---
    Core::Ref<Core::Exception> processManagerMcHeartbeatTimer(Core::Map* timer);
    Core::Ref<Core::Exception> processMcManagerHeartbeat(Core::Map* heartbeat);
    // The side with more members stays; at equal counts the manager that
    // ranks first. The losing side tells its members and resets.
    Core::Ref<Core::Exception> resolveNetworkPartition(MemberDescriptor* otherManager, int32_t otherCount);
    Core::Ref<Core::Exception> reformCluster();

    // --- heartbeats, request time-outs, manager notification ---
    Core::Ref<Core::Exception> processMemberHeartbeat(Core::Map* message, Core::UcConnection* connection);
    Core::Ref<Core::Exception> processMemberHeartbeatTimeout(Core::Map* timer);
    Core::Ref<Core::Exception> processRequestTimeout(Core::Map* timer);
    Core::Ref<Core::Exception> processManagerNotifyTimeout(Core::Map* timer);
    Core::Ref<Core::Exception> processManagerNotify(Core::Map* message, Core::UcConnection* connection);
    Core::Ref<Core::Exception> processVerifyManager(Core::Map* message, Core::UcConnection* connection);
    Core::Ref<Core::Exception> processVerifyManagerReply(Core::Map* message, Core::UcConnection* connection);

    // --- reconnects and connection repair ---
    Core::Ref<Core::Exception> processMemberReconnectTimeout(Core::Map* timer);
    Core::Ref<Core::Exception> processReconnect(Core::Map* message, Core::UcConnection* connection);
    Core::Ref<Core::Exception> processReconnectReply(Core::Map* message, Core::UcConnection* connection);
    Core::Ref<Core::Exception> processMemberReconnected(Core::Map* message, Core::UcConnection* connection);
    // Starts a repair to a remote member that is not active.
    void reconnectMember(const Core::MemberId& id);
    Core::Ref<Core::Exception> processUpdateConnection(Core::Map* message, Core::UcConnection* connection);
    Core::Ref<Core::Exception> processBadRequest(Core::Map* message, Core::UcConnection* connection);

    // --- suspending and resuming ---
    Core::Ref<Core::Exception> processSuspendMetaspace(Core::Map* message, Core::UcConnection* connection);
    Core::Ref<Core::Exception> processResumeMetaspace(Core::Map* message, Core::UcConnection* connection);
    Core::Ref<Core::Exception> processClusterResume(Core::Map* message, Core::UcConnection* connection);
    // Complete a current suspend or resume request (another request is left).
    void onSuspend(Core::Object* result);
    void onResume(Core::Object* result);
    static const char* getStateAsString(int32_t state);

    // Told by the group when the metaspace's manager changed.
    void onManagerChange(Member* previous, Member* manager);
    uint32_t getManagerChangeCount() const { return m_managerChanges; }
    // A space lost its last member; noted until the metaspace can reset it.
    void onSpaceMembersLeft(const Core::StringValue& spaceName);

private:
    Core::Ref<Core::Exception> openListenSockets();
    // Puts result into the current request (unless it has one), gives it
    // back and frees the slot.
    void completeRequest(Core::Object* result);
    RemoteMember* remoteManager() const;
    // The member of the group bound to the connection, or null (also for a
    // connection bound to a member the group does not hold).
    Member* senderOf(Core::UcConnection* connection) const;
    // Whether a message naming md may be taken from connection: none (posted
    // here), bound to md's member, or from md's address.
    bool isFrom(Core::UcConnection* connection, MemberDescriptor* md) const;
    // The group member named by a timer map's "member_descriptor".
    Member* memberOfTimer(Core::Map* timer) const;
    bool isLocalManager() const;
    // Connects a member outside the group once, runs send on it when the
    // connection is up, and closes it again; every error is dropped.
    template <class Send>
    void contactOnce(MemberDescriptor* md, Send send);
    // Forwards a request map to the group's manager.
    Core::Ref<Core::Exception> forwardToManager(Core::Map* message);
    void completeRequestNamed(const char* name, Core::Object* result);
    // A controller's on-demand answer (or the error of reading it) completes
    // the request kept under its session id, when it came from the
    // controller the request went to.
    void completeRemoteAuthentication(Core::Map* answer, Member* from, const Core::Ref<Core::Exception>& err);

    struct RemoteAuthentication {
        Core::Ref<MetaspaceRequest> request;
        uint32_t ip;
        uint16_t port;
    };

    Gmp* m_gmp;
    Core::Ref<Core::Map> m_config;
    Core::Ref<Core::Server> m_server;
    Core::Transport* m_ucTransport = nullptr;
    Core::Dispatcher* m_dispatcher = nullptr;
    Core::Ref<Group> m_group;
    Core::Ref<LocalMember> m_localMember;
    State m_state;
    uint64_t m_rxBufferSize;
    AdvisoryManager* m_advisoryManager;
    uint32_t m_managerChanges;
    PendingHandlers m_pending;
    Core::Ref<MemberDescriptor> m_discovered;
    Core::Ref<MetaspaceRequest> m_request;
    Core::Ref<Core::Exception> m_joinError;
    uint32_t m_resets = 0;
    // The metaspace whose spaces a reset resets and a rejoin rebuilds; it
    // owns this front, so it is not counted. None for a bare front.
    Metaspace* m_metaspace = nullptr;
    // Set by a reset that reset the spaces: the next join rebuilds them.
    bool m_rejoinSystemSpaces = false;
    std::map<std::string, RemoteAuthentication> m_remoteAuthRequests;
};
