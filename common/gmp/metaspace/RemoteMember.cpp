#include "common/gmp/metaspace/RemoteMember.h"

#include <ostream>
#include <sstream>
#include <string>

#include "common/gmp/ConnectionManager.h"
#include "common/gmp/GmpActor.h"
#include "common/gmp/GmpDefaults.h"
#include "common/gmp/GmpErrors.h"
#include "common/gmp/GmpMessageFactory.h"
#include "common/gmp/metaspace/Group.h"
#include "common/gmp/metaspace/LocalMember.h"
#include "common/gmp/transport/GmpTransport.h"
#include "core/lang/CoreErrors.h"
#include "core/security/utils/SecurityErrors.h"
#include "core/services/transport/TransportErrors.h"
#include "core/system/Log.h"

using Core::LogDefs;
using Core::Ref;
using Core::Value;

namespace {
const char* const HEARTBEAT_TIMEOUT = "gmp.metaspace.member_heartbeat_timeout";
const char* const REQUEST_TIMEOUT_NAME = "gmp.metaspace.request_timeout";
const char* const RECONNECT_TIMEOUT = "gmp.metaspace.reconnect_timeout";
const char* const MANAGER_NOTIFY = "gmp.metaspace.manager_notify_timeout";

std::string dump(const Core::Object* object) {
    std::ostringstream out;
    if (object)
        object->streamOut(out, Core::FORMAT_EXPANDED, 0);
    else
        out << "null";
    return out.str();
}
}  // namespace

RemoteMember::RemoteMember(GmpActor* gmpActor, GmpMessageFactory* factory, Group* group,
                           MemberDescriptor* descriptor, Core::Transport* transport,
                           Core::Dispatcher* dispatcher, uint64_t rxBufferSize)
    : Member(gmpActor, descriptor),
      m_state(initial_state),
      m_msgFactory(factory),
      m_group(group),
      m_transport(transport),
      m_dispatcher(dispatcher),
      m_rxBufferSize(rxBufferSize),
      m_lastHeartbeatSent(0),
      m_missedHeartbeats(0),
      m_verifyManagerSent(false),
      m_peerAuthenticated(false),
      m_enforceControllerIdentity(false),
      m_authenticating(false),
      m_authenticationFailed(false),
      m_authenticationByJoin(false),
      m_incoming(false) {
    m_heartbeatTimer = new Core::Timer(gmpActor, timerMap(HEARTBEAT_TIMEOUT).get(), 1);
    m_requestTimer = new Core::Timer(gmpActor, timerMap(REQUEST_TIMEOUT_NAME).get(), 1);
    m_reconnectTimer = new Core::Timer(gmpActor, timerMap(RECONNECT_TIMEOUT).get(), 1);
    m_managerNotifyTimer = new Core::Timer(gmpActor, timerMap(MANAGER_NOTIFY).get(), 1);
    if (m_transport) m_authenticator = m_transport->createAuthenticator();
    m_lastHeartbeatSent = ::time(nullptr);
}

RemoteMember::~RemoteMember() {
    XQ_LOG(m_groupName, LogDefs::FINEST, "start");
    // An armed timer lives on in the timer manager; none may fire for a
    // member that is gone. The group may be gone already, so the update chain
    // is not told here (the group closes its members before it goes).
    m_heartbeatTimer->cancel();
    m_requestTimer->cancel();
    m_reconnectTimer->cancel();
    m_managerNotifyTimer->cancel();
    if (m_connection) {
        m_connection->disconnect();
        m_connection->setContext(nullptr);
    }
}

Ref<Core::TreeMap> RemoteMember::timerMap(const char* name) const {
    Ref<Core::TreeMap> map(new Core::TreeMap());
    map->insert(Value("name"), Value(name));
    map->insert(Value("member_descriptor"), Value(m_descriptor));
    return map;
}

Core::TreeMap* RemoteMember::timerObject(Core::Timer* timer) const {
    return static_cast<Core::TreeMap*>(timer->getObject().get());
}

bool RemoteMember::isLocalMember() const {
    LocalMember* local = m_group ? m_group->getLocalMember() : nullptr;
    MemberDescriptor* md = local ? local->getDescriptor() : nullptr;
    return md && m_descriptor && md->getIp() == m_descriptor->getIp() &&
           md->getPort() == m_descriptor->getPort();
}

MemberDescriptor::Role RemoteMember::localRole() const {
    LocalMember* local = m_group ? m_group->getLocalMember() : nullptr;
    MemberDescriptor* md = local ? local->getDescriptor() : nullptr;
    return md ? md->getRole() : MemberDescriptor::no_role;
}

bool RemoteMember::localIsMemberOrManager() const {
    const MemberDescriptor::Role role = localRole();
    return role == MemberDescriptor::member || role == MemberDescriptor::manager;
}

Value RemoteMember::dispatchKey() const {
    return Value(static_cast<Core::Object*>(m_groupName.getString()));
}

// ---------------------------------------------------------------- states

const char* RemoteMember::getStateAsString(int32_t state) {
    switch (state) {
        case initial_state: return "initial";
        case connected_state: return "connected";
        case sent_hello_state: return "sent_hello";
        case acquainted_state: return "acquainted";
        case disconnected_state: return "disconnected";
        case reconnected_state: return "reconnected";
        default: return "unknown state";
    }
}

void RemoteMember::setState(State state) {
    XQ_LOG(m_groupName, LogDefs::FINEST,
           getStateAsString(m_state) << " -->  " << getStateAsString(state));
    m_state = state;
}

bool RemoteMember::canBeManager() const {
    return m_state != disconnected_state && m_state >= initial_state && m_state <= reconnected_state;
}

bool RemoteMember::isDataFlowing() const {
    return m_connection && m_connection->getReceiveCount() != 0;
}

bool RemoteMember::isActive() {
    if (m_state == disconnected_state) return false;
    if (m_missedHeartbeats <= MAX_MEMBER_HEARTBEAT_MISSES) return true;
    return isDataFlowing();
}

bool RemoteMember::isActivePrecise() {
    if (m_state == disconnected_state) return false;
    if (m_missedHeartbeats == 0) return true;
    return isDataFlowing();
}

Ref<Core::Exception> RemoteMember::setRole(MemberDescriptor::Role role) {
    if (m_descriptor) m_descriptor->setRole(role);
    switch (role) {
        case MemberDescriptor::no_role:
            m_heartbeatTimer->cancel();
            m_requestTimer->cancel();
            return nullptr;
        case MemberDescriptor::member:
        case MemberDescriptor::manager:
            // A running heartbeat timer keeps its deadline.
            m_heartbeatTimer->start(MEMBER_HEARTBEAT_TIMEOUT, false);
            m_lastHeartbeatSent = ::time(nullptr);
            return nullptr;
        case MemberDescriptor::dropped:
            m_requestTimer->cancel();
            return nullptr;
        default:
            return XQ_ERROR(GmpErrors::BAD_MEMBER_ROLE,
                            Core::StringValue("member_role=" + std::to_string(role)));
    }
}

void RemoteMember::streamOut(std::ostream& out, Core::Format format, int indent) const {
    Core::writeIndent(out, indent);
    out << "<RemoteMember>\n";
    Member::streamOut(out, format, indent + 1);
    out << "\n";
    Core::writeIndent(out, indent);
    out << "<state> " << getStateAsString(m_state) << " </state>\n";
    Core::writeIndent(out, indent);
    out << "</RemoteMember>";
}

// ---------------------------------------------------------------- timers

void RemoteMember::startReconnectTimer() {
    m_reconnectTimer->cancel();
    m_reconnectTimer->start(MEMBER_RECONNECT_TIMEOUT, false);
}

void RemoteMember::startManagerNotifyTimer() {
    uint64_t memberTimeout = MEMBER_TIMEOUT;
    ConnectionManager* cm = m_group ? m_group->getConnectionManager() : nullptr;
    if (cm) memberTimeout = cm->getMemberTimeout();
    uint64_t period = 2 * memberTimeout;
    if (period > INT32_MAX) period = INT32_MAX;
    m_managerNotifyTimer->cancel();
    m_managerNotifyTimer->start(static_cast<int32_t>(period), false);
}

void RemoteMember::stopReconnectTimer() { m_reconnectTimer->cancel(); }

void RemoteMember::stopManagerNotifyTimer() { m_managerNotifyTimer->cancel(); }

void RemoteMember::stopRequestTimeout() { m_requestTimer->cancel(); }

void RemoteMember::startRequestTimeout(Core::Map* request, int32_t ms) {
    timerObject(m_requestTimer.get())->insert(Value("request"), Value(request));
    m_requestTimer->start(ms, false);
}

Ref<Core::Exception> RemoteMember::timeoutRequest(Core::Map* timerObject) {
    XQ_LOG(m_groupName, LogDefs::FINEST,
           "request timeout\n" << dump(timerObject) << "\n" << dump(m_descriptor.get()));
    return nullptr;
}

// ---------------------------------------------------------------- connections

void RemoteMember::adoptConnection(Core::UcConnection* connection) {
    Ref<Core::UcConnection> previous = m_connection;
    m_connection = Ref<Core::UcConnection>::share(connection);
    if (!previous || previous.get() == connection) return;
    // A replaced connection must not go on delivering as this member: it is
    // unbound (when it still names this member) and closed.
    if (previous->getContext().get() == this) previous->setContext(nullptr);
    previous->disconnect();
}

Ref<Core::Map> RemoteMember::connectionParameters(bool noBlock) const {
    Ref<Core::Map> p(new Core::TreeMap());
    p->insert(Value("ip_address"), Value(m_descriptor->getIp()));
    p->insert(Value("port"), Value(m_descriptor->getPort()));
    p->insert(Value("rx_buffer_size"), Value(static_cast<uint64_t>(m_rxBufferSize)));
    if (noBlock)
        p->insert(Value("isNoBlock"), Value(static_cast<int32_t>(1)));
    else
        p->insert(Value("peerIdentity"), Value(m_descriptor->getIdentity()));
    p->insert(Value("discoveryCandidate"), Value(m_enforceControllerIdentity));
    return p;
}

namespace {
Ref<Core::Exception> missingConnection(const char* condition) {
    Core::assertionReport(XQ_FILE, __LINE__, __func__, condition, false, 0);
    return XQ_ERROR(Core::CoreErrors::ASSERTION_FAILURE, Core::StringValue(condition));
}
}  // namespace

Ref<Core::Exception> RemoteMember::connect() {
    if (isLocalMember())
        return XQ_ERROR(GmpErrors::BAD_ACTION, "connecting local member as remote member");
    Ref<Core::UcConnection> connection;
    Ref<Core::Map> parameters = connectionParameters(false);
    XQ_RETURN_IF_ERROR(m_transport->createUcConnection(connection, Core::Connection::DATA_MSG,
                                                       m_dispatcher, 0, parameters.get()));
    if (!connection) return XQ_TRACE(missingConnection("ucConnection != NULL"));
    connection->setContext(this);
    Ref<Core::Exception> err = connection->connect();
    if (err) {
        // Not kept: unbound, so that the connection does not hold this member.
        connection->setContext(nullptr);
        return XQ_TRACE(err);
    }
    adoptConnection(connection.get());
    setState(connected_state);
    return nullptr;
}

Ref<Core::Exception> RemoteMember::connectNoBlock() {
    if (isLocalMember())
        return XQ_ERROR(GmpErrors::BAD_ACTION, "connecting local member as remote member");
    Ref<Core::UcConnection> connection;
    Ref<Core::Map> parameters = connectionParameters(true);
    m_transport->createUcConnection(connection, Core::Connection::DATA_MSG, m_dispatcher, 0,
                                    parameters.get());
    if (!connection) return XQ_TRACE(missingConnection("ucConnection != NULL"));
    connection->setContext(this);
    Ref<Core::Exception> err = connection->connect();
    if (err) {
        connection->setContext(nullptr);
        return XQ_TRACE(err);
    }
    adoptConnection(connection.get());
    return nullptr;
}

Ref<Core::Exception> RemoteMember::reconnect() {
    m_requestTimer->cancel();
    if (!m_connection) return nullptr;
    if (!m_connection->isOutgoing()) {
        XQ_LOG(m_groupName, LogDefs::FINE,
               "member to member connection is broken, other side will attempt to reconnect");
        return nullptr;
    }
    XQ_LOG(m_groupName, LogDefs::FINE,
           "connection problem, reconnecting to member " << m_descriptor->getInfo());
    if (m_reconnectConnection) {
        if (m_reconnectConnection->isConnected()) return nullptr;
        m_reconnectConnection->setContext(nullptr);
        m_reconnectConnection->disconnect();
    }
    if (m_group && m_group->isDisconnectPending() && m_state != reconnected_state) {
        XQ_LOG(m_groupName, LogDefs::WARNING,
               "disconnected from member " << m_descriptor->getInfo());
        return nullptr;
    }
    if (isLocalMember())
        return XQ_ERROR(GmpErrors::BAD_ACTION, "connecting local member as remote member");
    Ref<Core::UcConnection> connection;
    Ref<Core::Map> parameters = connectionParameters(true);
    m_transport->createUcConnection(connection, Core::Connection::DATA_MSG, m_dispatcher, 0,
                                    parameters.get());
    if (!connection) return XQ_TRACE(missingConnection("connection != NULL"));
    connection->setContext(this);
    Ref<Core::Exception> err = connection->connect();
    if (err) {
        connection->setContext(nullptr);
        return XQ_TRACE(err);
    }
    m_reconnectConnection = connection;
    timerObject(m_reconnectTimer.get())
        ->insert(Value("connection_ptr"),
                 Value(static_cast<int64_t>(reinterpret_cast<intptr_t>(connection.get()))));
    startReconnectTimer();
    return nullptr;
}

void RemoteMember::updateAfterReconnect(Core::UcConnection* connection) {
    if (m_connection) m_connection->setContext(nullptr);
    disconnect();
    XQ_LOG(m_groupName, LogDefs::FINE,
           (connection == m_reconnectConnection.get() ? "connections are same connection="
                                                      : "connections are not same connection=")
               << static_cast<const void*>(connection) << ", reconnect_connection="
               << static_cast<const void*>(m_reconnectConnection.get()));
    if (connection) {
        connection->setIsNoBlock(false);
        connection->setContext(this);
    }
    adoptConnection(connection);
    m_state = acquainted_state;
    m_reconnectConnection.reset();
    setRole(MemberDescriptor::member);
    receiveMemberHeartbeat(true);
    stopManagerNotifyTimer();
    XQ_LOG(m_groupName, LogDefs::WARNING, "fixed connection to member " << m_descriptor->getInfo());
}

Ref<Core::Exception> RemoteMember::disconnect() {
    m_requestTimer->cancel();
    if (m_connection) XQ_RETURN_IF_ERROR(m_connection->disconnect());
    if (m_state != disconnected_state && m_group && m_group->getGmpTransport())
        m_group->getGmpTransport()->notifyDrop(m_descriptor->getMemberId());
    setState(disconnected_state);
    return nullptr;
}

void RemoteMember::close() {
    setRole(MemberDescriptor::dropped);
    disconnect();
    if (m_connection) {
        m_connection->setContext(nullptr);
        m_connection.reset();
    }
    if (m_state != reconnected_state) m_state = disconnected_state;
    if (m_reconnectConnection) {
        m_reconnectConnection->setContext(nullptr);
        m_reconnectConnection->disconnect();
    }
    stopRequestTimeout();
    stopReconnectTimer();
    stopManagerNotifyTimer();
}

Ref<Core::Exception> RemoteMember::closeUcConnection() {
    if (m_connection) XQ_RETURN_IF_ERROR(m_connection->disconnect());
    return nullptr;
}

void RemoteMember::releaseConnection() {
    if (!m_connection) return;
    if (m_connection->getContext().get() == this) m_connection->setContext(nullptr);
    m_connection.reset();
}

void RemoteMember::setConnection(Core::UcConnection* connection) {
    if (connection) connection->setContext(this);
    adoptConnection(connection);
}

// ---------------------------------------------------------------- sending

Ref<Core::Exception> RemoteMember::send(const Value& key, const Value& message) {
    if (!m_connection) return nullptr;
    Ref<Core::Exception> err = m_connection->sendMsg(key, message);
    if (!err) return nullptr;
    const Core::StringValue cause = err->getLastCause();
    if (cause == Core::TransportErrors::SOCKET_CLOSED ||
        cause == Core::TransportErrors::SOCKET_SEND_ERROR)
        return nullptr;
    return XQ_TRACE(err);
}

#define XQ_SEND_PLAIN(message)                                          \
    do {                                                                \
        Ref<Core::Map> _xq_msg = (message);                             \
        XQ_RETURN_IF_ERROR(send(dispatchKey(), Value(_xq_msg)));        \
        return nullptr;                                                 \
    } while (0)

Ref<Core::Exception> RemoteMember::sendRequest(const Ref<Core::Map>& msg, int32_t ms) {
    XQ_RETURN_IF_ERROR(send(dispatchKey(), Value(msg)));
    startRequestTimeout(msg.get(), ms);
    return nullptr;
}

Ref<Core::Exception> RemoteMember::sendHello() {
    XQ_RETURN_IF_ERROR(sendRequest(m_msgFactory->createHello(), 2 * REQUEST_TIMEOUT));
    setState(sent_hello_state);
    return nullptr;
}

Ref<Core::Exception> RemoteMember::sendHelloReply() {
    // On a secure connection the controller adds its data descriptor for
    // the peer here, once the authentication layer offers it.
    XQ_SEND_PLAIN(m_msgFactory->createHelloReply());
}

Ref<Core::Exception> RemoteMember::sendJoinMetaspace() {
    return sendRequest(m_msgFactory->createJoinMetaspace(), REQUEST_TIMEOUT);
}

Ref<Core::Exception> RemoteMember::sendLeaveMetaspace() {
    Ref<Core::Map> msg = m_msgFactory->createLeaveMetaspace();
    startRequestTimeout(msg.get(), REQUEST_TIMEOUT);
    XQ_RETURN_IF_ERROR(send(dispatchKey(), Value(msg)));
    return nullptr;
}

Ref<Core::Exception> RemoteMember::sendGetGlobalMemberList() {
    if (m_state != acquainted_state) return nullptr;
    return sendRequest(m_msgFactory->createGetGlobalMemberList(), REQUEST_TIMEOUT);
}

Ref<Core::Exception> RemoteMember::sendGlobalMemberList() {
    XQ_SEND_PLAIN(m_msgFactory->createGlobalMemberList());
}

Ref<Core::Exception> RemoteMember::sendOkToLeaveMetaspace() {
    XQ_SEND_PLAIN(m_msgFactory->createOkToLeaveMetaspace());
}

Ref<Core::Exception> RemoteMember::sendNameNotAvailable() {
    XQ_SEND_PLAIN(m_msgFactory->createNameNotAvailable());
}

Ref<Core::Exception> RemoteMember::sendContactNewManager() {
    XQ_SEND_PLAIN(m_msgFactory->createContactNewManager());
}

Ref<Core::Exception> RemoteMember::sendMetaspaceSuspended() {
    XQ_SEND_PLAIN(m_msgFactory->createMetaspaceSuspended());
}

Ref<Core::Exception> RemoteMember::sendUpdateConnection() {
    XQ_SEND_PLAIN(m_msgFactory->createUpdateConnection());
}

Ref<Core::Exception> RemoteMember::sendNotManager() {
    XQ_SEND_PLAIN(m_msgFactory->createNotManager());
}

Ref<Core::Exception> RemoteMember::sendVerifyManager() {
    if (!localIsMemberOrManager()) return nullptr;
    m_verifyManagerSent = true;
    XQ_SEND_PLAIN(m_msgFactory->createVerifyManager());
}

Ref<Core::Exception> RemoteMember::sendVerifyManagerReply() {
    if (m_state == disconnected_state || m_state == suspended_lost_state) return nullptr;
    if (!localIsMemberOrManager()) return nullptr;
    XQ_SEND_PLAIN(m_msgFactory->createVerifyManagerReply());
}

Ref<Core::Exception> RemoteMember::sendRediscoveryMsg(MemberDescriptor* receiver) {
    XQ_SEND_PLAIN(m_msgFactory->createRediscoverMsg(receiver));
}

Ref<Core::Exception> RemoteMember::sendManagerNotify(MemberDescriptor* lost) {
    if (!m_connection) return nullptr;
    Ref<Core::Map> msg = m_msgFactory->createManagerNotify(lost);
    XQ_RETURN_IF_ERROR(m_connection->sendMsg(dispatchKey(), Value(msg)));
    return nullptr;
}

Ref<Core::Exception> RemoteMember::sendReconnectReply() {
    XQ_SEND_PLAIN(m_msgFactory->createReconnectReply());
}

Ref<Core::Exception> RemoteMember::sendGetManager() {
    XQ_SEND_PLAIN(m_msgFactory->createGetManager());
}

Ref<Core::Exception> RemoteMember::sendBadConnection(const Core::StringValue& text) {
    XQ_SEND_PLAIN(m_msgFactory->createBadConnection(text));
}

Ref<Core::Exception> RemoteMember::sendKillMsg() {
    XQ_LOG(m_groupName, LogDefs::FINE, "sending kill msg to " << getInfo());
    XQ_SEND_PLAIN(m_msgFactory->createKillMsg());
}

Ref<Core::Exception> RemoteMember::sendReconnect() {
    if (!m_reconnectConnection) return nullptr;
    XQ_LOG(m_groupName, LogDefs::FINE, "send reconnect " << getInfo());
    Ref<Core::Map> msg = m_msgFactory->createReconnect();
    XQ_RETURN_IF_ERROR(m_reconnectConnection->sendMsg(dispatchKey(), Value(msg)));
    return nullptr;
}

Ref<Core::Exception> RemoteMember::sendMemberHeartbeat() {
    if (m_state == disconnected_state || m_state == suspended_lost_state) return nullptr;
    if (!localIsMemberOrManager()) return nullptr;
    const time_t now = ::time(nullptr);
    const int32_t delay = static_cast<int32_t>(now - m_lastHeartbeatSent);
    m_lastHeartbeatSent = now;
    if (delay > 30)
        XQ_LOG(m_groupName, LogDefs::WARNING,
               "failed to send member heartbeat to member " << getInfo() << " for " << delay
                                                            << " seconds");
    XQ_LOG(m_groupName, LogDefs::FINER,
           "sending member heartbeat to " << getInfo() << " :: delay " << delay);
    XQ_SEND_PLAIN(m_msgFactory->createMemberHeartbeat());
}

Ref<Core::Exception> RemoteMember::sendAuthentication(bool) {
    return XQ_ERROR(Core::SecurityErrors::SECURITY_ERROR,
                    "authentication exchange not available");
}

Ref<Core::Exception> RemoteMember::receiveAuthentication(Core::Map* message) {
    const Value* flag = message ? message->getValue(Value("on_demand")) : nullptr;
    LocalMember* local = m_group ? m_group->getLocalMember() : nullptr;
    const bool controllerSide = (local && local->isController()) || m_authenticator;
    if (flag && !controllerSide) {
        // A proxy's on-demand check: requests go on to the controller,
        // answers are only noted here (the member manager delivers them).
        auto text = [&](const char* key) {
            const Value* v = message->getValue(Value(key));
            return v && v->getString() ? std::string(v->getString()->c_str()) : std::string();
        };
        const std::string event = text("event");
        const std::string session = text("session_id");
        const Core::StringValue module("security");
        if (event == "check_authenticate" || event == "do_authenticate") {
            XQ_LOG(module, LogDefs::FINE, "Proxy checking authentication [" << session << "]");
            // Without a link the check would be lost while its caller waits.
            if (!m_connection)
                return XQ_ERROR(Core::SecurityErrors::SECURITY_ERROR, "no connection to the controller");
            XQ_RETURN_IF_ERROR(send(dispatchKey(), Value(message)));
            return nullptr;
        }
        if (event == "check_authenticate_reply") {
            XQ_LOG(module, LogDefs::FINE, "Proxy receiving check reply authentication [" << session << "]");
            return nullptr;
        }
        if (event == "do_authenticate_success") {
            XQ_LOG(module, LogDefs::FINE,
                   "Proxy receiving on-demand authentication success [" << session << "]");
            return nullptr;
        }
        if (event == "do_authenticate_failure") {
            XQ_LOG(module, LogDefs::FINE,
                   "Proxy receiving on-demand authentication failure [" << session << "]");
            return nullptr;
        }
    }
    // The member exchange and the controller's side need the security layer;
    // without it nothing is accepted.
    return XQ_ERROR(Core::SecurityErrors::SECURITY_ERROR, "authentication exchange not available");
}

Ref<Core::Exception> RemoteMember::sendGetManagerReply(MemberDescriptor* manager) {
    XQ_LOG(m_groupName, LogDefs::FINEST, "sending get manager reply");
    LocalMember* local = m_group ? m_group->getLocalMember() : nullptr;
    if (local && local->isController() && m_authenticator && !m_peerAuthenticated) {
        // The peer must authenticate before it learns the manager; the
        // exchange calls here again once it has.
        XQ_RETURN_IF_ERROR(sendAuthentication(false));
        if (!m_peerAuthenticated) return nullptr;
    }
    Ref<Core::Map> reply = m_msgFactory->createGetManagerReply(manager);
    XQ_LOG(m_groupName, LogDefs::FINE, "sending get manager reply\n" << dump(reply.get()));
    XQ_RETURN_IF_ERROR(send(dispatchKey(), Value(reply)));
    if (m_connection) {
        m_connection->setContext(nullptr);
        m_connection.reset();
    }
    if (m_state != reconnected_state) m_state = disconnected_state;
    return nullptr;
}

// ---------------------------------------------------------------- receiving

void RemoteMember::receiveHelloReply(Core::Map*) {
    stopRequestTimeout();
    setState(acquainted_state);
    // On a secure connection the controller takes the peer's data descriptor
    // from the reply here, once the authentication layer offers it.
}

void RemoteMember::receiveGetManagerReply() {
    m_authenticating = false;
    stopRequestTimeout();
    setState(acquainted_state);
}

void RemoteMember::receiveGlobalMemberList() { stopRequestTimeout(); }

void RemoteMember::receiveOkToLeave() { stopRequestTimeout(); }

Ref<Core::Exception> RemoteMember::receiveMemberHeartbeat(bool reset) {
    if (!m_descriptor || m_descriptor->getRole() == MemberDescriptor::no_role) return nullptr;
    if (reset) {
        m_missedHeartbeats = 0;
        stopReconnectTimer();
        stopManagerNotifyTimer();
    }
    m_heartbeatTimer->cancel();
    XQ_LOG(m_groupName, LogDefs::FINER, "HB from remote member " << m_descriptor->getInfo());
    XQ_RETURN_IF_ERROR(m_heartbeatTimer->start(MEMBER_HEARTBEAT_TIMEOUT, false));
    return nullptr;
}
