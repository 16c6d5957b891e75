#pragma once

#include <time.h>

#include <cstdint>
#include <iosfwd>

#include "common/gmp/metaspace/Member.h"
#include "core/collection/Map.h"
#include "core/collection/TreeMap.h"
#include "core/security/controller/Authenticator.h"
#include "core/services/transport/base/Dispatcher.h"
#include "core/services/transport/base/Transport.h"
#include "core/services/transport/base/UcConnection.h"
#include "core/time/Timer.h"

class GmpMessageFactory;
class Group;

// One peer of the metaspace as the local member sees it: its unicast
// connection (and the connection of a repair attempt), its connection state,
// four one-shot timers that post to the membership actor, the heartbeat
// bookkeeping and the state of the authentication exchange with it. Used only
// on the membership actor's thread.
class RemoteMember : public Member {
public:
    enum State : int32_t {
        initial_state = 0,
        connected_state = 1,
        sent_hello_state = 2,
        acquainted_state = 3,
        disconnected_state = 4,
        // A peer whose connection dropped while the metaspace was suspended.
        suspended_lost_state = 5,
        reconnected_state = 6,
    };

    RemoteMember(GmpActor* gmpActor, GmpMessageFactory* factory, Group* group,
                 MemberDescriptor* descriptor, Core::Transport* transport,
                 Core::Dispatcher* dispatcher, uint64_t rxBufferSize);
    ~RemoteMember() override;

    // --- states, liveness and role ---
    static const char* getStateAsString(int32_t state);
    State getState() const { return m_state; }
    // Logs the transition at FINEST, then stores it.
    void setState(State state);
    // Stores the state without the log line.
    void storeState(State state) { m_state = state; }
    bool canBeManager() const override;
    bool isActive() override;
    bool isActivePrecise() override;
    // Whether data arrived on the connection since its count was last cleared.
    bool isDataFlowing() const;
    Core::Ref<Core::Exception> setRole(MemberDescriptor::Role role) override;
    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // --- timers ---
    void startReconnectTimer();
    void startManagerNotifyTimer();
    void stopReconnectTimer();
    void stopManagerNotifyTimer();
    void stopRequestTimeout();
    // Records the request in the request timer's object and starts it; a
    // running timer keeps its deadline.
    void startRequestTimeout(Core::Map* request, int32_t ms);
    Core::Ref<Core::Exception> timeoutRequest(Core::Map* timerObject);

    // --- connections ---
    Core::Ref<Core::Exception> connect();
    Core::Ref<Core::Exception> connectNoBlock();
    Core::Ref<Core::Exception> reconnect();
    void updateAfterReconnect(Core::UcConnection* connection);
    Core::Ref<Core::Exception> disconnect();
    void close();
    Core::Ref<Core::Exception> closeUcConnection();

    // --- sending ---
    // A closed or failing socket is no error of the sender: the message is lost.
    Core::Ref<Core::Exception> send(const Core::Value& key, const Core::Value& message);
    Core::Ref<Core::Exception> sendHello();
    Core::Ref<Core::Exception> sendHelloReply();
    Core::Ref<Core::Exception> sendJoinMetaspace();
    Core::Ref<Core::Exception> sendLeaveMetaspace();
    Core::Ref<Core::Exception> sendGetGlobalMemberList();
    Core::Ref<Core::Exception> sendGlobalMemberList();
    Core::Ref<Core::Exception> sendOkToLeaveMetaspace();
    Core::Ref<Core::Exception> sendNameNotAvailable();
    Core::Ref<Core::Exception> sendContactNewManager();
    Core::Ref<Core::Exception> sendMetaspaceSuspended();
    Core::Ref<Core::Exception> sendUpdateConnection();
    Core::Ref<Core::Exception> sendNotManager();
    Core::Ref<Core::Exception> sendVerifyManager();
    Core::Ref<Core::Exception> sendVerifyManagerReply();
    Core::Ref<Core::Exception> sendRediscoveryMsg(MemberDescriptor* receiver);
    Core::Ref<Core::Exception> sendManagerNotify(MemberDescriptor* lost);
    Core::Ref<Core::Exception> sendReconnectReply();
    Core::Ref<Core::Exception> sendGetManager();
    Core::Ref<Core::Exception> sendBadConnection(const Core::StringValue& text);
    Core::Ref<Core::Exception> sendKillMsg();
    Core::Ref<Core::Exception> sendReconnect();
    Core::Ref<Core::Exception> sendMemberHeartbeat();
    Core::Ref<Core::Exception> sendGetManagerReply(MemberDescriptor* manager);
    // The authentication exchange's first step; refused until the exchange
    // exists, so that no peer is answered unauthenticated.
    Core::Ref<Core::Exception> sendAuthentication(bool startedByJoin);

    // One received step of the authentication exchange; refused until the
    // exchange exists.
    Core::Ref<Core::Exception> receiveAuthentication(Core::Map* message);

    // --- receiving ---
    void receiveHelloReply(Core::Map* reply);
    void receiveGetManagerReply();
    void receiveGlobalMemberList();
    void receiveOkToLeave();
    Core::Ref<Core::Exception> receiveMemberHeartbeat(bool reset);

    // --- fields the protocol reads and writes ---
    Core::UcConnection* getConnection() const { return m_connection.get(); }
    // Adopts a connection the peer opened; binds this member as its context.
    void setConnection(Core::UcConnection* connection);
    // Unbinds and lets go of the connection, leaving the state alone.
    void releaseConnection();
    Core::UcConnection* getReconnectConnection() const { return m_reconnectConnection.get(); }
    int32_t getMissedHeartbeats() const { return m_missedHeartbeats; }
    void setMissedHeartbeats(int32_t misses) { m_missedHeartbeats = misses; }
    time_t getLastHeartbeatSent() const { return m_lastHeartbeatSent; }
    void setLastHeartbeatSent(time_t when) { m_lastHeartbeatSent = when; }
    bool isVerifyManagerSent() const { return m_verifyManagerSent; }
    void setVerifyManagerSent(bool sent) { m_verifyManagerSent = sent; }
    Core::Authenticator* getAuthenticator() const { return m_authenticator.get(); }
    bool isPeerAuthenticated() const { return m_peerAuthenticated; }
    void setPeerAuthenticated(bool v) { m_peerAuthenticated = v; }
    bool isEnforceControllerIdentity() const { return m_enforceControllerIdentity; }
    void setEnforceControllerIdentity(bool v) { m_enforceControllerIdentity = v; }
    bool isAuthenticating() const { return m_authenticating; }
    void setAuthenticating(bool v) { m_authenticating = v; }
    bool isAuthenticationFailed() const { return m_authenticationFailed; }
    void setAuthenticationFailed(bool v) { m_authenticationFailed = v; }
    bool isAuthenticationByJoin() const { return m_authenticationByJoin; }
    void setAuthenticationByJoin(bool v) { m_authenticationByJoin = v; }
    bool isIncoming() const { return m_incoming; }
    // Made only to answer one question of a discovering peer.
    bool isTransient() const { return m_transient; }
    void setTransient(bool v) { m_transient = v; }
    void setIncoming(bool v) { m_incoming = v; }
    Core::Timer* getHeartbeatTimer() const { return m_heartbeatTimer.get(); }
    Core::Timer* getRequestTimer() const { return m_requestTimer.get(); }
    Core::Timer* getReconnectTimer() const { return m_reconnectTimer.get(); }
    Core::Timer* getManagerNotifyTimer() const { return m_managerNotifyTimer.get(); }

private:
    // Makes connection the member's own; a different previous one is unbound
    // and disconnected.
    void adoptConnection(Core::UcConnection* connection);
    Core::Ref<Core::TreeMap> timerMap(const char* name) const;
    Core::TreeMap* timerObject(Core::Timer* timer) const;
    // Whether the peer has the local member's address and port.
    bool isLocalMember() const;
    MemberDescriptor::Role localRole() const;
    // Whether the local member takes part as a member or the manager.
    bool localIsMemberOrManager() const;
    // Sends a request and starts the timer that waits for its reply.
    Core::Ref<Core::Exception> sendRequest(const Core::Ref<Core::Map>& msg, int32_t ms);
    Core::Value dispatchKey() const;
    Core::Ref<Core::Map> connectionParameters(bool noBlock) const;

    State m_state;
    GmpMessageFactory* m_msgFactory;
    Group* m_group;
    Core::Transport* m_transport;
    Core::Dispatcher* m_dispatcher;
    Core::Ref<Core::UcConnection> m_connection;
    Core::Ref<Core::UcConnection> m_reconnectConnection;
    Core::Ref<Core::Timer> m_heartbeatTimer;
    Core::Ref<Core::Timer> m_requestTimer;
    Core::Ref<Core::Timer> m_reconnectTimer;
    Core::Ref<Core::Timer> m_managerNotifyTimer;
    uint64_t m_rxBufferSize;
    time_t m_lastHeartbeatSent;
    int32_t m_missedHeartbeats;
    bool m_verifyManagerSent;
    Core::Ref<Core::Authenticator> m_authenticator;
    bool m_peerAuthenticated;
    bool m_enforceControllerIdentity;
    bool m_authenticating;
    bool m_authenticationFailed;
    bool m_authenticationByJoin;
    bool m_incoming;
    bool m_transient = false;
};
