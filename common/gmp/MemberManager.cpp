#include "common/gmp/MemberManager.h"

#include "common/gmp/Gmp.h"
#include "common/gmp/GmpDefaults.h"
#include "common/gmp/metaspace/Group.h"
#include "common/gmp/metaspace/LocalMember.h"
#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>
#include <string>

#include "common/CommonErrors.h"
#include "common/ConfigKeys.h"
#include "core/collection/TreeMap.h"
#include "core/lang/Assert.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Process.h"
#include "common/gmp/ConnectionManager.h"
#include "common/gmp/DiscoveryManager.h"
#include "common/gmp/GmpActor.h"
#include "common/gmp/GmpMessageFactory.h"
#include "common/gmp/SpaceProcessor.h"
#include "common/gmp/metaspace/RemoteMember.h"
#include "core/system/Log.h"
#include "common/gmp/GmpErrors.h"
#include "common/metaspace/Metaspace.h"
#include "common/metaspace/MetaspaceRequest.h"
#include "core/security/utils/SecurityErrors.h"

MemberManager::MemberManager(Gmp* gmp)
    : m_gmp(gmp),
      m_group(new Group()),
      m_localMember(new LocalMember(gmp->getGmpActor(), nullptr)),
      m_state(state_none),
      m_rxBufferSize(RX_BUFFER_SIZE),
      m_advisoryManager(nullptr),
      m_managerChanges(0) {}

MemberManager::~MemberManager() {
    // No poster is left waiting on a request nobody will answer.
    failRemoteAuthentications(0, 0, "membership stopped");
}

void MemberManager::initLocalMember(MemberDescriptor* md, Core::Map* configuration) {
    m_localMember->setDescriptor(md);
    m_localMember->initMemberConfig(Core::StringValue(), configuration);
}

void MemberManager::onSpaceMembersLeft(const Core::StringValue& spaceName) {
    m_pending.note(Core::StringValue("space_members_left ") + spaceName);
}

void MemberManager::onManagerChange(Member*, Member*) {
    ++m_managerChanges;
    // A leave in progress is told to whoever is manager now.
    if (m_state == leaving_state) processLeaveMetaspace();
}

namespace {

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    std::string piece;
    for (char ch : text) {
        if (ch == sep) {
            out.push_back(piece);
            piece.clear();
        } else {
            piece += ch;
        }
    }
    out.push_back(piece);
    return out;
}

std::string textOf(Core::Map* config, const char* key) {
    const Core::Value* v = config ? config->getValue(Core::Value(key)) : nullptr;
    return v && v->getString() ? std::string(v->getString()->c_str()) : std::string();
}

std::string dotted(uint32_t ip) {
    std::ostringstream out;
    out << ((ip >> 24) & 0xff) << '.' << ((ip >> 16) & 0xff) << '.' << ((ip >> 8) & 0xff) << '.'
        << (ip & 0xff);
    return out.str();
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

Core::Ref<Core::Exception> MemberManager::init(Metaspace* metaspace, Gmp* gmp, Core::Transport* discovery,
                                               Core::Transport* unicast,
                                               Core::Dispatcher* dispatcher,
                                               Core::Map* configuration) {
    m_metaspace = metaspace;
    m_config = Core::Ref<Core::Map>::share(configuration);
    m_ucTransport = unicast;
    m_dispatcher = dispatcher;
    int32_t multicast = m_group->getMulticastDiscovery();
    if (configuration) {
        const Core::Value* rx = configuration->getValue(Core::Value(ConfigKeys::RX_BUFFER_SIZE));
        if (rx && !rx->isNone()) m_rxBufferSize = rx->getUint64();
    }
    // Without a unicast transport there is nothing to listen on (a front
    // built for its parts only).
    if (unicast) XQ_RETURN_IF_ERROR(openListenSockets());
    const Core::Value* kind =
        configuration ? configuration->getValue(Core::Value(ConfigKeys::GMP_TRANSPORT)) : nullptr;
    const std::string kindText = textOf(configuration, ConfigKeys::GMP_TRANSPORT);
    if (!kind || kind->isNone() || startsWith(kindText, "multicast")) multicast = 1;
    else if (startsWith(kindText, "tcp")) multicast = 0;
    if (configuration) m_localMember->initMemberConfig(Core::StringValue(), configuration);
    m_group->setMulticastDiscovery(multicast);
    XQ_RETURN_IF_ERROR(m_group->init(gmp, discovery, unicast, dispatcher));
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::openListenSockets() {
    std::string url = textOf(m_config.get(), ConfigKeys::TRANSPORT_LISTEN_URL);
    if (url.empty()) url = "tcp";
    const std::vector<std::string> pieces = split(url, '/');
    Core::Ref<Core::Exception> last;
    bool bound = false;
    if (pieces.size() < 3) {
        last = openListenSocket(Core::StringValue(), Core::StringValue());
        bound = !last;
    } else {
        std::vector<std::string> entries = split(pieces[2], ';');
        if (entries.size() == 1 && entries[0].empty()) entries.clear();
        if (entries.empty()) {
            last = openListenSocket(Core::StringValue(), Core::StringValue());
            bound = !last;
        }
        std::string interface, port;
        for (const std::string& entry : entries) {
            std::vector<std::string> parts = split(entry, ':');
            // Empty pieces name nothing: "tcp://:" tries no entry.
            parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
            if (parts.empty()) continue;
            interface = parts[0];
            if (parts.size() >= 2) port = parts[1];
            last = openListenSocket(Core::StringValue(interface), Core::StringValue(port));
            if (!last) {
                bound = true;
                break;
            }
        }
    }
    if (!bound)
        return XQ_ERROR(CommonErrors::COMMAND_LINE_ARG_INVALID,
                        Core::StringValue("-listen argument " + url +
                                          ", none of the listen URL is available [" +
                                          (last ? last->getLastMsg().str() : std::string()) + "]"));
    Core::Ref<Core::Map> props = m_server->getProperties();
    const Core::Value* ip = props ? props->getValue(Core::Value("ip_address")) : nullptr;
    const Core::Value* port = props ? props->getValue(Core::Value("port")) : nullptr;
    const std::string listen = "tcp://" + dotted(ip ? ip->getUint32() : 0) + ":" +
                               std::to_string(port ? port->getUint16() : 0);
    if (m_config) m_config->insert(Core::Value(ConfigKeys::TRANSPORT_LISTEN_URL), Core::Value(listen.c_str()));
    XQ_LOG(m_group->getName(), Core::LogDefs::FINEST, "listen server " << listen);
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::openListenSocket(const Core::StringValue& interface,
                                                           const Core::StringValue& port) {
    if (!m_ucTransport) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no unicast transport");
    Core::Ref<Core::Map> params(new Core::TreeMap());
    params->insert(Core::Value("interface"), Core::Value(interface.str().c_str()));
    params->insert(Core::Value("port"), Core::Value(port.str().empty() ? "50000-65535" : port.str().c_str()));
    params->insert(Core::Value("rx_buffer_size"), Core::Value(static_cast<uint64_t>(m_rxBufferSize)));
    Core::Ref<Core::Server> server;
    Core::Ref<Core::Exception> err =
        m_ucTransport->createServer(server, Core::Connection::DATA_MSG, m_dispatcher, 0, params.get());
    if (err) return XQ_TRACE(err);
    if (!server) {
        Core::assertionReport(XQ_FILE, __LINE__, __func__, "m_server != NULL", false, 0);
        return XQ_ERROR(Core::CoreErrors::ASSERTION_FAILURE, "m_server != NULL");
    }
    err = server->open(false);
    if (err) return XQ_TRACE(err);
    if (m_server) m_server->close();
    m_server = server;
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::populateLocalDescriptor() {
    Core::Ref<Core::Map> props = m_server ? m_server->getProperties() : Core::Ref<Core::Map>();
    const Core::Value* ipv = props ? props->getValue(Core::Value("ip_address")) : nullptr;
    const Core::Value* portv = props ? props->getValue(Core::Value("port")) : nullptr;
    const uint32_t ip = ipv ? ipv->getUint32() : 0;
    const uint16_t port = portv ? portv->getUint16() : 0;
    const Core::Value* w = m_config ? m_config->getValue(Core::Value(ConfigKeys::METASPACE_WEIGHT)) : nullptr;
    const uint32_t weight = w && !w->isNone() ? w->getUint32() : 0;
    struct timeval now;
    ::gettimeofday(&now, nullptr);
    const std::string name = textOf(m_config.get(), ConfigKeys::NODE_NAME);
    Core::Ref<MemberDescriptor> md(new MemberDescriptor(
        Core::StringValue(name), ip, port, static_cast<uint64_t>(now.tv_sec),
        static_cast<uint16_t>(now.tv_usec / 1000), weight));
    md->setProcessId(Core::Process::getProcessId());
    md->setProcessName(Core::StringValue(textOf(m_config.get(), ConfigKeys::PROCESS_NAME)));
    const Core::Value* c = m_config ? m_config->getValue(Core::Value(ConfigKeys::NODE_CONTEXT)) : nullptr;
    if (c && !c->isNone()) {
        Core::Blob* blob = dynamic_cast<Core::Blob*>(c->getObject());
        if (!blob) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "node.context is not a byte block");
        md->setContext(blob);
    }
    m_localMember->setDescriptor(md.get());
    if (name.empty()) {
        std::string generated = md->getMemberId().toMemberName().str();
        const std::string process = textOf(m_config.get(), ConfigKeys::PROCESS_NAME);
        if (!process.empty()) generated = process + "-" + generated;
        if (m_config) m_config->insert(Core::Value(ConfigKeys::NODE_NAME), Core::Value(generated.c_str()));
        md->setMemberName(Core::StringValue(generated));
    }
    return nullptr;
}

void MemberManager::stop() {
    failRemoteAuthentications(0, 0, "membership stopped");
    m_group->stop();
    if (m_server) m_server->close();
}

void MemberManager::setState(State state) {
    XQ_LOG(m_group->getName(), Core::LogDefs::FINEST,
           "STATE=" << getStateAsString(m_state) << "-->" << getStateAsString(state));
    m_state = state;
}

Core::Ref<Core::Exception> MemberManager::processRemoteAuthentication(MetaspaceRequest* request) {
    Core::Map* message = request->getRequest();
    const std::string session = textOf(message, "session_id");
    Core::Ref<Core::Exception> err;
    if (m_remoteAuthRequests.size() >= MAX_REMOTE_AUTHENTICATIONS &&
        m_remoteAuthRequests.find(session) == m_remoteAuthRequests.end()) {
        err = XQ_ERROR(Core::SecurityErrors::AUTHENTICATION_FAILED,
                       "too many authentications waiting for a controller");
    } else {
        bool started = false;
        RemoteMember* taken = nullptr;
        m_gmp->getDiscoveryManager()->processRemoteAuthentication(started, message, &taken);
        if (!started || !taken || !taken->getDescriptor())
            err = XQ_ERROR(Core::SecurityErrors::AUTHENTICATION_FAILED,
                           "No controllers available to authenticate through proxy");
        else {
            auto it = m_remoteAuthRequests.find(session);
            if (it != m_remoteAuthRequests.end()) {
                // One request per session: the one replaced is not left waiting.
                Core::Ref<Core::Exception> replaced = XQ_ERROR(
                    Core::SecurityErrors::AUTHENTICATION_FAILED,
                    "replaced by a newer authentication of the same session");
                it->second.request->setResponseIfEmpty(replaced.get());
                it->second.request->give();
                m_remoteAuthRequests.erase(it);
            }
            m_remoteAuthRequests[session] =
                RemoteAuthentication{Core::Ref<MetaspaceRequest>::share(request),
                                     taken->getDescriptor()->getIp(), taken->getDescriptor()->getPort()};
            return nullptr;
        }
    }
    request->setResponseIfEmpty(err.get());
    request->give();
    return nullptr;
}

void MemberManager::failRemoteAuthentications(uint32_t ip, uint16_t port, const char* why) {
    for (auto it = m_remoteAuthRequests.begin(); it != m_remoteAuthRequests.end();) {
        if ((ip || port) && (it->second.ip != ip || it->second.port != port)) {
            ++it;
            continue;
        }
        Core::Ref<Core::Exception> err = XQ_ERROR(Core::SecurityErrors::AUTHENTICATION_FAILED, why);
        Core::Ref<MetaspaceRequest> request = it->second.request;
        it = m_remoteAuthRequests.erase(it);
        request->setResponseIfEmpty(err.get());
        request->give();
    }
}

void MemberManager::completeRemoteAuthentication(Core::Map* answer, Member* from,
                                                 const Core::Ref<Core::Exception>& err) {
    const std::string event = textOf(answer, "event");
    if (event != "check_authenticate_reply" && event != "do_authenticate_success" &&
        event != "do_authenticate_failure")
        return;
    auto it = m_remoteAuthRequests.find(textOf(answer, "session_id"));
    if (it == m_remoteAuthRequests.end()) return;
    // Only the controller that was asked may answer; a session id is no
    // proof of who sends it.
    MemberDescriptor* md = from ? from->getDescriptor() : nullptr;
    if (!md || md->getIp() != it->second.ip || md->getPort() != it->second.port) {
        XQ_LOG(Core::StringValue("security"), Core::LogDefs::FINE, "on-demand answer from a member that was not asked dropped");
        return;
    }
    Core::Ref<MetaspaceRequest> request = it->second.request;
    m_remoteAuthRequests.erase(it);
    request->setResponseIfEmpty(err ? static_cast<Core::Object*>(err.get()) : static_cast<Core::Object*>(answer));
    request->give();
}

namespace {

MemberDescriptor* descriptorIn(Core::Map* map) {
    const Core::Value* v = map ? map->getValue(Core::Value("member_descriptor")) : nullptr;
    return v ? dynamic_cast<MemberDescriptor*>(v->getObject()) : nullptr;
}

std::string dumpOf(const Core::Object* object) {
    std::ostringstream out;
    if (object) object->streamOut(out, Core::FORMAT_EXPANDED, 0);
    return out.str();
}

const Core::StringValue SECURITY("security");

}  // namespace

Core::Ref<Core::Exception> MemberManager::processHello(Core::Map* hello,
                                                       Core::UcConnection* connection) {
    const Core::StringValue& module = m_group->getName();
    MemberDescriptor* md = descriptorIn(hello);
    XQ_LOG(module, Core::LogDefs::FINE, "received HELLO from " << (md ? md->getInfo().str() : ""));
    XQ_LOG(module, Core::LogDefs::FINEST, "start\n" << dumpOf(hello));
    if (m_state != members_acquianted_state && m_state != joined_state && m_state != leaving_state) {
        XQ_LOG(module, Core::LogDefs::FINEST, "received hello in " << getStateAsString(m_state));
        return nullptr;
    }
    if (!md || !connection) return nullptr;
    Core::Ref<RemoteMember> provisional(new RemoteMember(
        m_gmp->getGmpActor(), m_gmp->getMessageFactory(), m_group.get(), md,
        m_group->getUcTransport(), m_group->getDispatcher(), m_rxBufferSize));
    Member* authenticator = nullptr;
    if (connection->isSecure()) {
        if (m_localMember->isController()) {
            authenticator = m_group->getAuthenticatingMember(md);
            if (!authenticator) {
                // Admission waits for a successful exchange; one that cannot
                // start leaves no record and no connection behind.
                provisional->setConnection(connection);
                provisional->storeState(RemoteMember::acquainted_state);
                Core::Ref<Core::Exception> err = provisional->sendAuthentication(false);
                if (err) {
                    provisional->releaseConnection();
                    connection->disconnect();
                    return XQ_TRACE(err);
                }
                m_group->addAuthenticatingMember(provisional.get(), hello);
                return nullptr;
            }
            if (!provisional->isPeerAuthenticated() &&
                !static_cast<RemoteMember*>(authenticator)->isPeerAuthenticated()) {
                XQ_LOG(SECURITY, Core::LogDefs::FINE,
                       "peer not authenticated (" << md->getMemberId().toString() << ")");
                m_group->removeAuthenticatingMember(md, true);
                provisional->close();
                connection->disconnect();
                return nullptr;
            }
        } else if (m_gmp->getDiscoveryManager()->isMemberOfDiscoveryList(md->getMemberId())) {
            XQ_LOG(SECURITY, Core::LogDefs::FINE, "Enforcing controller's identity for back-connect");
            provisional->setEnforceControllerIdentity(true);
        } else {
            // The peer's identity cannot be checked without the authentication
            // layer: no answer.
            XQ_LOG(Core::StringValue(), Core::LogDefs::INFO,
                   "security_error: peer identity cannot be checked");
            return nullptr;
        }
    }
    if (Core::Ref<Core::Exception> err = provisional->connect()) {
        XQ_LOG(module, Core::LogDefs::FINE,
               "cannot connect to new member \n" << dumpOf(md) << " due to " << err->toString());
        return nullptr;
    }
    provisional->disconnect();
    provisional->releaseConnection();
    if (provisional->getState() != RemoteMember::reconnected_state)
        provisional->storeState(RemoteMember::disconnected_state);
    provisional.reset();

    const Core::Value key(static_cast<Core::Object*>(module.getString()));
    if (Member* old = m_group->findMemberByMemberName(md->getMemberName())) {
        Core::Ref<Member> held = Core::Ref<Member>::share(old);
        ConnectionManager* cm = m_gmp->getConnectionManager();
        const bool hadSuspects = cm->hasSuspectedMembers();
        if (cm->isSuspected(old->getDescriptor()->getMemberId())) {
            XQ_LOG(module, Core::LogDefs::FINE, "suspected member want to join");
            cm->suspectedMemberRestarted(old->getDescriptor());
        }
        if (hadSuspects) {
            XQ_LOG(module, Core::LogDefs::FINE, "have suspects");
            connection->sendMsg(key, Core::Value(m_gmp->getMessageFactory()->createRediscoverMsg(
                                         old->getDescriptor())));
            return nullptr;
        }
        const MemberDescriptor::Role role = old->getDescriptor()->getRole();
        if (role == MemberDescriptor::member || role == MemberDescriptor::manager) {
            connection->sendMsg(key, Core::Value(m_gmp->getMessageFactory()->createNameNotAvailable()));
            return nullptr;
        }
        XQ_LOG(module, Core::LogDefs::FINE, "found old member " << old->getInfo());
        m_group->removeMember(old);
    }
    Core::Ref<RemoteMember> member(new RemoteMember(
        m_gmp->getGmpActor(), m_gmp->getMessageFactory(), m_group.get(), md,
        m_group->getUcTransport(), m_group->getDispatcher(), m_rxBufferSize));
    member->setConnection(connection);
    member->storeState(RemoteMember::acquainted_state);
    if (authenticator && authenticator->getDescriptor()) {
        md->setIdentity(authenticator->getDescriptor()->getIdentity());
        md->setSubject(authenticator->getDescriptor()->getSubject());
    }
    m_group->addMember(member.get());
    member->sendHelloReply();
    XQ_LOG(module, Core::LogDefs::FINE, "sending hello reply to " << md->getMemberName());
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processAuthentication(Core::Map* message,
                                                                Core::UcConnection* connection) {
    const Core::StringValue& module = m_group->getName();
    MemberDescriptor* md = descriptorIn(message);
    XQ_LOG(module, Core::LogDefs::FINER,
           "Authentication msg received. Peer's IP=" << (md ? md->getIpAsStr().str() : "")
                                                     << " port=" << (md ? md->getPort() : 0)
                                                     << " state=" << getStateAsString(m_state));
    if (!md || !connection) return nullptr;
    const bool onDemand = message->isExist(Core::Value("on_demand"));
    Core::Ref<Core::Object> context = connection->getContext();
    Core::Ref<RemoteMember> member = Core::Ref<RemoteMember>::share(dynamic_cast<RemoteMember*>(context.get()));
    Core::Ref<RemoteMember> bound = member;
    if (!member) {
        member = new RemoteMember(m_gmp->getGmpActor(), m_gmp->getMessageFactory(), m_group.get(),
                                  md, m_group->getUcTransport(), m_group->getDispatcher(),
                                  m_rxBufferSize);
        member->setTransient(true);
        member->setConnection(connection);
        member->storeState(RemoteMember::acquainted_state);
        if (!onDemand) {
            member->setAuthenticating(true);
            m_group->addAuthenticatingMember(member.get(), nullptr);
        }
    }
    if (onDemand && !m_localMember->isController()) {
        // A proxy forwards only its own clients' checks, never a peer's.
        const Core::Value* ev = message->getValue(Core::Value("event"));
        const std::string event = ev && ev->getString() ? ev->getString()->c_str() : "";
        if (event == "check_authenticate" || event == "do_authenticate") {
            XQ_LOG(SECURITY, Core::LogDefs::FINE, "on-demand request from a peer refused");
            return nullptr;
        }
    }
    Core::Ref<Core::Exception> err = member->receiveAuthentication(message);
    if (onDemand) {
        // A proxy (no domain of its own) hands the answer to the waiting
        // request; the member bound to the connection is who answered.
        if (!m_localMember->isController()) completeRemoteAuthentication(message, bound.get(), err);
        return nullptr;
    }
    if (!err) {
        if (!m_localMember->isController()) return nullptr;
        Core::Map* hello = m_group->getAuthenticatingMemberHello(md);
        if (hello) {
            Core::Ref<Core::Map> replay = Core::Ref<Core::Map>::share(hello);
            XQ_RETURN_IF_ERROR(processHello(replay.get(), connection));
        }
        return nullptr;
    }
    // A failed exchange fails only a join in progress; a joined or leaving
    // member is not reset by a peer's failure.
    if (!m_localMember->isController() && isJoining()) onJoin(err);
    XQ_LOG(module, Core::LogDefs::ERROR, "[general_advisory] " << err->getLastMsg());
    // A failed exchange leaves nothing to replay and no connection open.
    m_group->removeAuthenticatingMember(md, true);
    const bool held = member->getConnection() == connection;
    member->close();
    if (!held) connection->disconnect();
    return nullptr;
}

namespace {

// A line of 56 asterisks that marks a heartbeat time-out in the log.
const char* const TIMEOUT_MARK = "********************************************************";

std::string infoOf(const MemberDescriptor* md) { return md ? md->getInfo().str() : std::string("NULL"); }

std::string textIn(Core::Map* map, const char* key) {
    const Core::Value* v = map ? map->getValue(Core::Value(key)) : nullptr;
    return v && v->getString() ? std::string(v->getString()->c_str()) : std::string();
}

bool sameMember(const MemberDescriptor* a, const MemberDescriptor* b) {
    return a && b && a->getMemberId() == b->getMemberId();
}

}  // namespace

const char* MemberManager::getStateAsString(int32_t state) {
    switch (state) {
        case state_none: return "state_none";
        case initial_state: return "initial_state";
        case joining_state: return "joining_state";
        case manager_discovered_state: return "manager_discovered_state";
        case manager_acquainted_state: return "manager_acquainted_state";
        case members_discovered_state: return "members_discovered_state";
        case members_acquianted_state: return "members_acquianted_state";
        case joined_state: return "joined_state";
        case leaving_state: return "leaving_state";
        case resetting: return "resetting";
        default: break;
    }
    // Not thread-safe text for an impossible state; kept per thread.
    thread_local std::string text;
    text = "bad_state=" + std::to_string(state);
    return text.c_str();
}

// ---------------------------------------------------------------- requests

Core::Ref<Core::Exception> MemberManager::processMessage(const Core::StringValue& name, Core::Map* msg,
                                                         Core::UcConnection* connection) {
    // Every name is noted, handled or not: the record of what reached the
    // member manager.
    m_pending.note(name);
    const std::string n = name.str();
    Core::Ref<Core::Exception> err;
    if (n == "gmp.metaspace.hello") err = processHello(msg, connection);
    else if (n == "gmp.metaspace.authentication") err = processAuthentication(msg, connection);
    else if (n == "gmp.metaspace.hello_reply") err = processHelloReply(msg, connection);
    else if (n == "gmp.metaspace.name_not_available") err = processNameNotAvailable(msg, connection);
    else if (n == "gmp.metaspace.gmp_suspended") err = processMetaspaceSuspended(msg, connection);
    else if (n == "gmp.metaspace.bad_connection_request") err = processBadConnectionRequest(msg, connection);
    else if (n == "gmp.metaspace.join_metaspace") err = processJoinMetaspace(msg, connection);
    else if (n == "gmp.metaspace.global_member_list") err = processGlobalMemberList(msg, connection);
    else if (n == "gmp.metaspace.get_global_member_list") err = processGetGlobalMemberList(msg, connection);
    else if (n == "gmp.metaspace.cluster_update") err = processClusterUpdate(msg, connection);
    else if (n == "gmp.metaspace.leave_metaspace") err = processLeaveMetaspace(msg, connection);
    else if (n == "gmp.metaspace.ok_to_leave_metaspace") err = nullptr;  // no member sends it
    else if (n == "gmp.metaspace.group_heartbeat_timer") err = m_group->sendGroupHeartbeat();
    else if (n == "gmp.continue_reset") err = m_state == resetting ? continueReset(msg) : nullptr;
    else if (n == "gmp.metaspace.reset_msg") err = processResetMsg(msg, connection);
    else if (n == "gmp.metaspace.kill_msg") err = processKillMsg(msg, connection);
    else if (n == "gmp.metaspace.rediscover") err = processRediscoverMsg(msg, connection);
    else if (n == "gmp.metaspace.not_manager") err = processNotManager(msg, connection);
    else if (n == "gmp.metaspace.contact_new_manager") err = processContactNewManager(msg, connection);
    else if (n == "gmp.metaspace.manager_mc_heartbeat_timer") err = processManagerMcHeartbeatTimer(msg);
    else if (n == "gmp.metaspace.manager_heartbeat") err = processMcManagerHeartbeat(msg);
    else if (n == "gmp.metaspace.member_heartbeat") err = processMemberHeartbeat(msg, connection);
    else if (n == "gmp.metaspace.member_heartbeat_timeout") err = processMemberHeartbeatTimeout(msg);
    else if (n == "gmp.metaspace.request_timeout") err = processRequestTimeout(msg);
    else if (n == "gmp.metaspace.manager_notify_timeout") err = processManagerNotifyTimeout(msg);
    else if (n == "gmp.metaspace.manager_notify") err = processManagerNotify(msg, connection);
    else if (n == "gmp.metaspace.verify_manager") err = processVerifyManager(msg, connection);
    else if (n == "gmp.metaspace.verify_manager_reply") err = processVerifyManagerReply(msg, connection);
    else if (n == "gmp.metaspace.reconnect_timeout") err = processMemberReconnectTimeout(msg);
    else if (n == "gmp.metaspace.reconnect") err = processReconnect(msg, connection);
    else if (n == "gmp.metaspace.reconnect_reply") err = processReconnectReply(msg, connection);
    else if (n == "gmp.metaspace.member_reconnected") err = processMemberReconnected(msg, connection);
    else if (n == "gmp.metaspace.update_connection") err = processUpdateConnection(msg, connection);
    else if (n == "gmp.metaspace.bad_request") err = processBadRequest(msg, connection);
    else if (n == "gmp.metaspace.suspend_request") err = processSuspendMetaspace(msg, connection);
    else if (n == "gmp.metaspace.resume_request") err = processResumeMetaspace(msg, connection);
    else if (n == "gmp.metaspace.cluster_resume") err = processClusterResume(msg, connection);
    if (err) return XQ_TRACE(err);
    return nullptr;
}

void MemberManager::completeRequest(Core::Object* result) {
    if (!m_request) return;
    Core::Ref<MetaspaceRequest> request = m_request;
    m_request.reset();
    if (result) request->setResponseIfEmpty(result);
    request->give();
}

Core::Ref<Core::Exception> MemberManager::processMetaspaceRequest(MetaspaceRequest* request) {
    const std::string name = request->getName().str();
    if (m_request) {
        Core::Ref<Core::Exception> err = XQ_ERROR("already processing a request", "");
        request->setResponseIfEmpty(err.get());
        request->give();
        return nullptr;
    }
    m_request = Core::Ref<MetaspaceRequest>::share(request);
    Core::Ref<Core::Exception> err;
    if (name == "metaspace.join") {
        err = processJoinMetaspace();
    } else if (name == "metaspace.leave") {
        err = processLeaveMetaspace();
    } else if (name == "metaspace.suspend") {
        err = processSuspendMetaspace(m_gmp->getMessageFactory()->createSuspendMetaspace().get(), nullptr);
    } else if (name == "metaspace.resume") {
        err = processResumeMetaspace(m_gmp->getMessageFactory()->createResumeMetaspace().get(), nullptr);
    } else if (name == "metaspace.cluster_msg") {
        const std::string what = textIn(request->getRequest(), "message");
        if (what == "resume") {
            err = processClusterResume(m_gmp->getMessageFactory()->createClusterResume().get(), nullptr);
            if (m_request.get() == request) completeRequest(err.get());
            return nullptr;
        }
        if (what == "info") {
            Core::Ref<Core::Map> info;
            processClusterInfo(info);
            if (m_request.get() == request) completeRequest(info.get());
            return nullptr;
        }
        err = XQ_ERROR(Core::StringValue("unknown message msg=" + what), "");
    } else {
        m_pending.note(request->getName());
        err = XQ_ERROR(Core::StringValue("unknown message " + name), "");
    }
    // A request that failed at once is given back now; one that started
    // stays current until its operation ends.
    if (err && m_request.get() == request) completeRequest(err.get());
    return nullptr;
}

// ---------------------------------------------------------------- joining

bool MemberManager::isJoining() const {
    return m_state >= initial_state && m_state <= members_acquianted_state;
}

RemoteMember* MemberManager::remoteManager() const {
    return dynamic_cast<RemoteMember*>(m_group->getManager());
}

Core::Ref<Core::Exception> MemberManager::processJoinMetaspace() {
    setState(initial_state);
    Core::Ref<Core::Exception> err = populateLocalDescriptor();
    if (err) return XQ_TRACE(err);
    setState(joining_state);
    err = m_gmp->getDiscoveryManager()->start();
    if (err) return XQ_TRACE(err);
    return nullptr;
}

void MemberManager::onDiscoveryComplete(MemberDescriptor* manager) {
    XQ_LOG(m_group->getName(), Core::LogDefs::FINEST, "onDiscoveryComplete");
    m_discovered = Core::Ref<MemberDescriptor>::share(manager);
    if (!manager) return;
    if (manager == m_localMember->getDescriptor()) {
        m_group->setClusterId(manager->getMemberId().toString());
        m_group->setSequenceNum(m_group->getSequenceNum() + 1);
        manager->setSeqNum(m_group->getSequenceNum());
        m_group->approveMember(m_localMember.get());
        m_group->configureManager(nullptr);
        setState(joined_state);
        onJoin(nullptr);
        return;
    }
    joinMetaspace(manager);
}

Core::Ref<Core::Exception> MemberManager::joinMetaspace(MemberDescriptor* manager) {
    const Core::StringValue& module = m_group->getName();
    XQ_LOG(module, Core::LogDefs::FINE, "Discovered manager md=" << manager->getInfo());
    Core::Ref<RemoteMember> member;
    if (auto* authenticating = dynamic_cast<RemoteMember*>(m_group->getAuthenticatingMember(manager)))
        member = Core::Ref<RemoteMember>::share(authenticating);
    else
        member = new RemoteMember(m_gmp->getGmpActor(), m_gmp->getMessageFactory(), m_group.get(),
                                  manager, m_group->getUcTransport(), m_group->getDispatcher(),
                                  m_rxBufferSize);
    member->setEnforceControllerIdentity(
        m_gmp->getDiscoveryManager()->isMemberOfDiscoveryList(manager->getMemberId()));
    if (!member->getConnection() || !member->getConnection()->isConnected()) {
        Core::Ref<Core::Exception> err = member->connect();
        if (err) {
            XQ_LOG(module, Core::LogDefs::INFO, "can not connect to " << member->getInfo());
            XQ_LOG(module, Core::LogDefs::FINEST, "\n" << err->toString());
            Core::Ref<Core::Exception> r = reset(nullptr);
            if (r) return XQ_TRACE(r);
            return nullptr;
        }
    }
    XQ_LOG(module, Core::LogDefs::INFO, "connected to " << member->getInfo());
    setState(initial_state);
    if (m_localMember->isController() && !member->isEnforceControllerIdentity() &&
        member->getAuthenticator() && !member->isPeerAuthenticated()) {
        m_group->addAuthenticatingMember(member.get(), nullptr);
        Core::Ref<Core::Exception> err = member->sendAuthentication(true);
        if (err) return XQ_TRACE(err);
        return nullptr;
    }
    m_group->approveMember(member.get());
    Core::Ref<Core::Exception> err = m_group->configureManager(nullptr);
    if (err) return XQ_TRACE(err);
    m_group->addMember(m_localMember.get());
    err = member->sendHello();
    if (err) {
        XQ_LOG(module, Core::LogDefs::FINER,
               "Manager on ip=" << manager->getIpAsStr() << " and port=" << manager->getPort()
                                << " might be dead after sending discovery heartbeat. Resetting connection");
        Core::Ref<Core::Exception> r = reset(nullptr);
        if (r) return XQ_TRACE(r);
        return nullptr;
    }
    setState(manager_discovered_state);
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processHelloReply(Core::Map* message,
                                                            Core::UcConnection* connection) {
    const Core::StringValue& module = m_group->getName();
    RemoteMember* member = connection ? dynamic_cast<RemoteMember*>(connection->getContext().get()) : nullptr;
    if (!member) return nullptr;
    XQ_LOG(module, Core::LogDefs::FINE, "received HELLO_REPLY from " << member->getInfo());
    if (m_state == manager_discovered_state) {
        Member* manager = m_group->getManager();
        if (!manager) {
            Core::Ref<Core::Exception> r = reset(nullptr);
            if (r) return XQ_TRACE(r);
            return nullptr;
        }
        if (member->getDescriptor()->compare(manager->getDescriptor()) != 0)
            return XQ_ERROR(GmpErrors::UNEXPECTED_MSG, "HelloReply from unexpected manager");
        member->receiveHelloReply(message);
        XQ_RETURN_IF_ERROR(member->sendGetGlobalMemberList());
        setState(manager_acquainted_state);
    } else if (m_state == members_discovered_state) {
        member->receiveHelloReply(message);
        if (!m_group->isWaitingForHelloReplies()) {
            RemoteMember* manager = remoteManager();
            if (manager) XQ_RETURN_IF_ERROR(manager->sendJoinMetaspace());
            setState(members_acquianted_state);
        }
    } else {
        XQ_LOG(module, Core::LogDefs::FINEST, "case not covered, state=" << getStateAsString(m_state));
    }
    return nullptr;
}

void MemberManager::onJoin(const Core::Ref<Core::Exception>& err) {
    XQ_LOG(m_group->getName(), Core::LogDefs::FINEST, "onJoin");
    m_joinError = err;
    if (m_request) {
        completeRequest(err.get());
        return;
    }
    if (!err) {
        // Rejoined after a reset: the system spaces are built anew, with
        // nobody waiting for them.
        if (m_rejoinSystemSpaces && m_metaspace) {
            m_rejoinSystemSpaces = false;
            Core::Ref<Core::Exception> failed = m_metaspace->joinSystemSpaces(false);
            if (failed)
                XQ_LOG(m_group->getName(), Core::LogDefs::WARNING, "system spaces not rejoined: " << failed->toString());
        }
        return;
    }
    if (err->getLastCause() == GmpErrors::NAME_NOT_AVAILABLE && m_localMember->getDescriptor()) {
        MemberDescriptor* md = m_localMember->getDescriptor();
        const Core::StringValue name = md->getMemberId().toMemberName();
        XQ_LOG(m_group->getName(), Core::LogDefs::WARNING,
               "member name " << md->getMemberName() << " is not available, using default " << name);
        if (m_config) m_config->insert(Core::Value(ConfigKeys::NODE_NAME), Core::Value(name.str().c_str()));
        md->setMemberName(name);
    }
    XQ_LOG(m_group->getName(), Core::LogDefs::WARNING, "resetting due to, failure \n" << err->toString());
    reset(nullptr);
}

Core::Ref<Core::Exception> MemberManager::processNameNotAvailable(Core::Map*, Core::UcConnection* connection) {
    RemoteMember* member = connection ? dynamic_cast<RemoteMember*>(connection->getContext().get()) : nullptr;
    if (!member) return nullptr;
    member->stopRequestTimeout();
    m_gmp->getSpaceProcessor()->leavingMetaspace();
    m_group->stop();
    m_group->removeAllMembers();
    m_localMember->setRole(MemberDescriptor::no_role);
    setState(state_none);
    onJoin(XQ_ERROR(GmpErrors::NAME_NOT_AVAILABLE,
                    Core::StringValue("Requested member name not available member_name=" +
                                      textOf(m_config.get(), ConfigKeys::NODE_NAME))));
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processMetaspaceSuspended(Core::Map*, Core::UcConnection* connection) {
    // Only the manager can say that its metaspace is suspended.
    if (!connection || !senderOf(connection) || senderOf(connection) != m_group->getManager()) return nullptr;
    XQ_LOG(m_group->getName(), Core::LogDefs::INFO, "metaspace is suspended, retrying");
    Core::Ref<Core::Exception> err = reset(nullptr);
    if (err) return XQ_TRACE(err);
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processBadConnectionRequest(Core::Map* message, Core::UcConnection*) {
    if (!isJoining()) {
        XQ_LOG(m_group->getName(), Core::LogDefs::FINE,
               "ignoring bad connection answer in " << getStateAsString(m_state));
        return nullptr;
    }
    std::string text;
    const Core::Value* v = message ? message->getValue(Core::Value("message")) : nullptr;
    if (v && v->getString()) text = v->getString()->c_str();
    v = message ? message->getValue(Core::Value("exception")) : nullptr;
    if (auto* e = v ? dynamic_cast<Core::Exception*>(v->getObject()) : nullptr) text = e->getLastMsg().str();
    onJoin(XQ_ERROR(GmpErrors::BAD_CONNECTION, Core::StringValue(text)));
    return nullptr;
}

// ---------------------------------------------------------------- admission

Core::Ref<Core::Exception> MemberManager::processJoinMetaspace(Core::Map* message,
                                                               Core::UcConnection* connection) {
    const Core::StringValue& module = m_group->getName();
    XQ_LOG(module, Core::LogDefs::FINEST, "start");
    RemoteMember* joiner = connection ? dynamic_cast<RemoteMember*>(connection->getContext().get()) : nullptr;
    if (!joiner || !joiner->getDescriptor()) return nullptr;
    MemberDescriptor* local = m_localMember->getDescriptor();
    if (!local || local->getRole() != MemberDescriptor::manager) {
        if (m_state != leaving_state) XQ_RETURN_IF_ERROR(joiner->sendNotManager());
        return nullptr;
    }
    if (m_group->getGmpState() == Group::SUSPENDED) {
        XQ_RETURN_IF_ERROR(joiner->sendMetaspaceSuspended());
        return nullptr;
    }
    const Core::Value* v = message ? message->getValue(Core::Value("sequence_num")) : nullptr;
    const uint32_t seq = v && !v->isNone() ? v->getUint32() : 0;
    MemberDescriptor* md = joiner->getDescriptor();
    XQ_LOG(module, Core::LogDefs::FINEST, md->getMemberId().toString() << " want to join with seq=" << seq);
    if (seq != m_group->getSequenceNum()) {
        XQ_LOG(module, Core::LogDefs::FINE, "bad sequence_num from member" << md->getMemberId().toString());
        XQ_RETURN_IF_ERROR(joiner->sendGlobalMemberList());
        return nullptr;
    }
    XQ_LOG(module, Core::LogDefs::FINER, "check remote member name [" << md->getMemberName() << "]");
    if (m_group->memberExistsByName(md->getMemberName())) {
        XQ_LOG(module, Core::LogDefs::FINE, "name already taken " << md->getMemberName());
        XQ_RETURN_IF_ERROR(joiner->sendNameNotAvailable());
        return nullptr;
    }
    m_group->approveMember(joiner);
    m_group->configureManager(m_localMember.get());
    XQ_RETURN_IF_ERROR(m_group->sendGlobalMemberList());
    return nullptr;
}

// ---------------------------------------------------------------- member lists

bool MemberManager::isNewerSequence(uint32_t current, uint32_t received) {
    if (received > current) return static_cast<int32_t>(received - current) >= 0;
    if (received < current) return static_cast<int32_t>(current - received) < 0;
    return false;
}

namespace {

template <class T>
T* objectIn(Core::Map* map, const char* key) {
    const Core::Value* v = map ? map->getValue(Core::Value(key)) : nullptr;
    return v ? dynamic_cast<T*>(v->getObject()) : nullptr;
}

uint32_t uintIn(Core::Map* map, const char* key) {
    const Core::Value* v = map ? map->getValue(Core::Value(key)) : nullptr;
    return v && !v->isNone() ? v->getUint32() : 0;
}

}  // namespace

Core::Ref<Core::Exception> MemberManager::processGlobalMemberList(Core::Map* message, Core::UcConnection* connection) {
    const Core::StringValue& module = m_group->getName();
    MemberDescriptor* issuer = objectIn<MemberDescriptor>(message, "manager_descriptor");
    const uint32_t seq = uintIn(message, "sequence_num");
    const uint32_t gmpState = uintIn(message, "gmp_state");
    Core::Set* memberList = objectIn<Core::Set>(message, "member_list");
    Core::Map* spaceLists = objectIn<Core::Map>(message, "space_member_lists");
    const Group::GmpState before = m_group->getGmpState();
    XQ_LOG(module, Core::LogDefs::FINER,
           "Received GML SEQ no " << seq << " from " << (issuer ? issuer->getMemberName().str() : ""));
    switch (m_state) {
        case state_none: case initial_state: case joining_state: case manager_discovered_state: case resetting:
            return nullptr;
        case manager_acquainted_state:
            if (!memberList) return nullptr;
            break;
        default:
            break;
    }
    if (!issuer) return nullptr;
    MemberDescriptor* local = m_localMember->getDescriptor();
    if (local && issuer->getMemberId() == local->getMemberId()) {
        if (m_group->getSequenceNum() != 0 && m_group->getSequenceNum() == seq) {
            Core::Ref<Core::Exception> err = onChainComplete();
            if (err) return XQ_TRACE(err);
        }
        return nullptr;
    }
    Member* manager = m_group->getManager();
    // A list from a connection bound to no member is only evidence of a
    // second manager; it is never applied.
    const bool unbound = connection && !senderOf(connection);
    if (manager && manager->getDescriptor() && manager->getDescriptor()->getMemberId() != issuer->getMemberId() &&
        manager->getDescriptor()->getRole() == MemberDescriptor::manager) {
        bool follow = false;
        if (m_group->getGmpState() == Group::SUSPENDED && !unbound) {
            m_group->verifyManager();
            Member* now = m_group->getManager();
            follow = now && sameMember(now->getDescriptor(), issuer);
        }
        if (!follow && (m_state != leaving_state || unbound)) {
            XQ_LOG(module, Core::LogDefs::FINEST, "network partition detected");
            if (!memberList || !isFrom(connection, issuer)) return nullptr;
            const Core::Value* count = message->getValue(Core::Value("member_count"));
            Core::Ref<Core::Exception> err =
                resolveNetworkPartition(issuer, count && !count->isNone() ? count->getInt32() : 0);
            if (err) return XQ_TRACE(err);
            return nullptr;
        }
    }
    if (unbound) return nullptr;
    if (m_group->getSequenceNum() != 0) {
        if (seq == m_group->getSequenceNum()) {
            XQ_LOG(module, Core::LogDefs::FINEST, "ignoring GML, current sequence_num");
            return nullptr;
        }
        if (!isNewerSequence(m_group->getSequenceNum(), seq)) {
            XQ_LOG(module, Core::LogDefs::FINEST, "ignoring GML, past sequence_num");
            return nullptr;
        }
    }
    if (gmpState != static_cast<uint32_t>(before))
        XQ_LOG(module, Core::LogDefs::FINE,
               "GMP State change current_state = " << Group::getGmpStateAsString(before)
                                                   << " new_state = " << Group::getGmpStateAsString(gmpState));
    const Core::Value* cid = message->getValue(Core::Value("cluster_id"));
    m_group->setClusterId(cid && cid->getString() ? Core::StringValue(cid->getString()->c_str()) : Core::StringValue());
    m_group->setSequenceNum(seq);
    m_group->setGmpState(gmpState == 1 ? Group::SUSPENDED : Group::ACTIVE);
    if (memberList) {
        Core::Ref<Core::Exception> err = processMetaspaceMemberList(memberList);
        if (err) XQ_LOG(module, Core::LogDefs::FINEST, err->toString());
    }
    if ((m_state == joined_state || m_state == leaving_state || m_state == resetting) && spaceLists) {
        Core::Ref<Core::Exception> err = m_gmp->getSpaceProcessor()->processSpaceMemberLists(spaceLists);
        if (err) return XQ_TRACE(err);
    }
    if (m_state == joined_state) {
        const Group::GmpState after = m_group->getGmpState();
        if (before == Group::SUSPENDED && after == Group::ACTIVE) onResume(nullptr);
        else if (before == Group::ACTIVE && after == Group::SUSPENDED) onSuspend(nullptr);
    }
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processMetaspaceMemberList(Core::Set* memberList) {
    RemoteMember* previous = remoteManager();
    Core::Ref<RemoteMember> keep = Core::Ref<RemoteMember>::share(previous);
    Core::Ref<Core::Exception> err = m_group->processMemberList(memberList);
    if (err) return XQ_TRACE(err);
    MemberDescriptor* local = m_localMember->getDescriptor();
    const MemberDescriptor::Role role = local ? local->getRole() : MemberDescriptor::no_role;
    switch (m_state) {
        case manager_acquainted_state:
        case members_discovered_state: {
            if (previous) previous->receiveGlobalMemberList();
            setState(members_discovered_state);
            if (m_group->isWaitingForHelloReplies()) return nullptr;
            RemoteMember* manager = remoteManager();
            if (!manager) {
                Core::assertionReport(XQ_FILE, __LINE__, __func__, "remoteMember != NULL", false, 0);
                return nullptr;
            }
            XQ_RETURN_IF_ERROR(manager->sendJoinMetaspace());
            setState(members_acquianted_state);
            return nullptr;
        }
        case members_acquianted_state: {
            if (previous) previous->receiveGlobalMemberList();
            if (role != MemberDescriptor::no_role) {
                setState(joined_state);
                onJoin(nullptr);
            } else if (m_group->isWaitingForHelloReplies()) {
                setState(members_discovered_state);
            } else if (RemoteMember* manager = remoteManager()) {
                XQ_RETURN_IF_ERROR(manager->sendJoinMetaspace());
                setState(members_acquianted_state);
            }
            return nullptr;
        }
        case joined_state:
        case leaving_state:
            if (role != MemberDescriptor::member && role != MemberDescriptor::manager) {
                if (m_state == leaving_state) XQ_RETURN_IF_ERROR(leave());
                else XQ_RETURN_IF_ERROR(reset(nullptr));
            }
            return nullptr;
        default:
            return XQ_ERROR(GmpErrors::BAD_STATE,
                            Core::StringValue(std::string("Received MML in state=") + getStateAsString(m_state)));
    }
}

Core::Ref<Core::Exception> MemberManager::processGetGlobalMemberList(Core::Map*, Core::UcConnection* connection) {
    XQ_LOG(m_group->getName(), Core::LogDefs::FINEST, "start");
    RemoteMember* member = connection ? dynamic_cast<RemoteMember*>(connection->getContext().get()) : nullptr;
    if (!member) return nullptr;
    MemberDescriptor* local = m_localMember->getDescriptor();
    if (local && local->getRole() == MemberDescriptor::manager) XQ_RETURN_IF_ERROR(member->sendGlobalMemberList());
    else if (m_state != leaving_state) XQ_RETURN_IF_ERROR(member->sendNotManager());
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::onChainComplete() {
    XQ_LOG(m_group->getName(), Core::LogDefs::FINEST, "onChainComplete");
    if (m_state == leaving_state) XQ_RETURN_IF_ERROR(leave());
    return nullptr;
}

void MemberManager::processClusterInfo(Core::Ref<Core::Map>& info) {
    m_gmp->getConnectionManager()->getClusterInfo(info);
}

Core::Ref<Core::Exception> MemberManager::processClusterUpdate(Core::Map* message, Core::UcConnection*) {
    const Core::StringValue& module = m_group->getName();
    XQ_LOG(module, Core::LogDefs::FINEST, "processClusterUpdate");
    if (m_state == leaving_state || m_state == resetting) {
        XQ_LOG(module, Core::LogDefs::FINE,
               "Ignoring cluster update as self node is in LEAVING or RESETTING state");
        return nullptr;
    }
    MemberDescriptor* senderMd = objectIn<MemberDescriptor>(message, "member_descriptor");
    Member* sender = senderMd ? m_group->getMemberById(senderMd->getMemberId()) : nullptr;
    if (!sender || !sender->getDescriptor()) return nullptr;
    Core::Ref<Member> keepSender = Core::Ref<Member>::share(sender);
    if (sender == m_localMember.get()) {
        XQ_LOG(module, Core::LogDefs::FINE, "ignoring self cluster update message");
        return nullptr;
    }
    // Taken only from the member this member would choose as manager, or
    // from another once that one is no longer active.
    MemberDescriptor* potentialMd = m_gmp->getConnectionManager()->getPotentialManager(m_group->getMembers());
    Member* potential = potentialMd ? m_group->getApprovedMember(potentialMd->getMemberId()) : nullptr;
    if (potential && potential != sender) {
        if (potential == m_localMember.get()) return nullptr;
        if (potential->isActive()) return nullptr;
    }
    if (!sender->isActive()) {
        XQ_LOG(module, Core::LogDefs::FINE,
               "ignoring cluster update from " << sender->getDescriptor()->getMemberName());
        return nullptr;
    }
    XQ_LOG(module, Core::LogDefs::FINE, "Received Cluster Update Message");
    XQ_LOG(module, Core::LogDefs::FINE, "Manager info received from " << sender->getDescriptor()->getInfo());
    Core::Set* dropSet = objectIn<Core::Set>(message, "dropset");
    if (!dropSet) {
        XQ_LOG(module, Core::LogDefs::WARNING, "cluster update message is not supported");
        return nullptr;
    }
    // The walk may empty the group (a reset); the set is the message's own.
    Core::Ref<Core::Set> drops = Core::Ref<Core::Set>::share(dropSet);
    for (Core::CollectionIter it = drops->begin(); !it.isEnd(); ++it) {
        MemberDescriptor* md = dynamic_cast<MemberDescriptor*>(it->getObject());
        if (!md) continue;
        XQ_LOG(module, Core::LogDefs::FINE, "member to remove " << md->getMemberName());
        Member* member = m_group->getApprovedMember(md->getMemberId());
        if (!member) {
            XQ_LOG(module, Core::LogDefs::FINER, "member already removed from approved");
        } else if (member == m_localMember.get()) {
            XQ_LOG(module, Core::LogDefs::FINE,
                   "this member learned his removal from cluster via cluster update. resetting....");
            XQ_RETURN_IF_ERROR(reset(nullptr));
        } else if (RemoteMember* remote = dynamic_cast<RemoteMember*>(member)) {
            Core::Ref<RemoteMember> keep = Core::Ref<RemoteMember>::share(remote);
            remote->close();
        }
    }
    m_group->configureManager(nullptr);
    return nullptr;
}

// ---------------------------------------------------------------- leaving

Core::Ref<Core::Exception> MemberManager::processLeaveMetaspace() {
    if (m_state == initial_state) return leave();
    Core::Ref<Core::Exception> err = prepareToLeaveMetaspace();
    if (err) return XQ_TRACE(err);
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::prepareToLeaveMetaspace() {
    const Core::StringValue& module = m_group->getName();
    XQ_LOG(module, Core::LogDefs::FINEST, "start");
    MemberDescriptor* local = m_localMember->getDescriptor();
    const MemberDescriptor::Role role = local ? local->getRole() : MemberDescriptor::no_role;
    if (role == MemberDescriptor::manager) {
        XQ_LOG(module, Core::LogDefs::FINE, "Manager (self) is leaving metaspace");
        if (!m_group->getFutureManager()) return leave();
        // Out of its spaces first, as it takes out any other leaver: the
        // next manager carries the changes on.
        m_gmp->getSpaceProcessor()->onMetaspaceLeave(local->getMemberId().toString());
        m_group->unapproveMember(m_localMember.get());
        XQ_RETURN_IF_ERROR(m_group->sendGlobalMemberList());
        setState(leaving_state);
        return nullptr;
    }
    if (role == MemberDescriptor::member) {
        XQ_LOG(module, Core::LogDefs::FINE, "Member (self) is leaving metaspace");
        RemoteMember* manager = remoteManager();
        // Without a manager to tell there is nobody to wait for.
        if (!manager) return leave();
        XQ_RETURN_IF_ERROR(manager->sendLeaveMetaspace());
        setState(leaving_state);
        return nullptr;
    }
    return leave();
}

Core::Ref<Core::Exception> MemberManager::leave() {
    XQ_LOG(m_group->getName(), Core::LogDefs::FINE,
           "member " << (m_localMember->getDescriptor() ? m_localMember->getDescriptor()->getMemberName().str() : "")
                     << " leave complete");
    m_localMember->setRole(MemberDescriptor::no_role);
    m_gmp->getSpaceProcessor()->leavingMetaspace();
    m_group->removeAllMembers();
    m_group->setSequenceNum(0);
    setState(state_none);
    onLeave(nullptr);
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processLeaveMetaspace(Core::Map*, Core::UcConnection* connection) {
    const Core::StringValue& module = m_group->getName();
    XQ_LOG(module, Core::LogDefs::FINEST, "start");
    Member* leaver = connection ? dynamic_cast<Member*>(connection->getContext().get()) : nullptr;
    if (!leaver || !leaver->getDescriptor()) return nullptr;
    Core::Ref<Member> keep = Core::Ref<Member>::share(leaver);
    Core::Ref<MemberDescriptor> md = Core::Ref<MemberDescriptor>::share(leaver->getDescriptor());
    XQ_LOG(module, Core::LogDefs::FINE, "process leave for " << md->getMemberName());
    MemberDescriptor* local = m_localMember->getDescriptor();
    if (!local || local->getRole() != MemberDescriptor::manager) return nullptr;
    m_gmp->getSpaceProcessor()->onMetaspaceLeave(md->getMemberId().toString());
    m_group->unapproveMember(leaver);
    XQ_RETURN_IF_ERROR(m_group->sendGlobalMemberList(md.get()));
    XQ_LOG(module, Core::LogDefs::FINE, "removed member " << md->getMemberName() << " from metaspace");
    return nullptr;
}

void MemberManager::onLeave(Core::Object* result) {
    XQ_LOG(m_group->getName(), Core::LogDefs::FINEST, "onLeave");
    completeRequest(result);
}

// ---------------------------------------------------------------- helpers of recovery


Member* MemberManager::senderOf(Core::UcConnection* connection) const {
    Member* bound = connection ? dynamic_cast<Member*>(connection->getContext().get()) : nullptr;
    MemberDescriptor* md = bound ? bound->getDescriptor() : nullptr;
    return md && m_group->getMemberById(md->getMemberId()) == bound ? bound : nullptr;
}

bool MemberManager::isFrom(Core::UcConnection* connection, MemberDescriptor* md) const {
    if (!md) return false;
    if (!connection) return true;
    Member* bound = senderOf(connection);
    if (bound && sameMember(bound->getDescriptor(), md)) return true;
    const uint32_t peer = connection->getPeerAddress();
    return peer != 0 && peer == md->getIp();
}

Member* MemberManager::memberOfTimer(Core::Map* timer) const {
    MemberDescriptor* md = objectIn<MemberDescriptor>(timer, "member_descriptor");
    return md ? m_group->getMemberById(md->getMemberId()) : nullptr;
}

bool MemberManager::isLocalManager() const {
    MemberDescriptor* local = m_localMember->getDescriptor();
    return local && local->getRole() == MemberDescriptor::manager;
}

template <class Send>
void MemberManager::contactOnce(MemberDescriptor* md, Send send) {
    if (!md) return;
    Core::Ref<RemoteMember> once(new RemoteMember(m_gmp->getGmpActor(), m_gmp->getMessageFactory(), m_group.get(),
                                                  md, m_group->getUcTransport(), m_group->getDispatcher(),
                                                  m_rxBufferSize));
    if (once->connect()) return;
    send(once.get());
    // Never kept: the connection is closed and lets go of the member.
    once->disconnect();
    once->releaseConnection();
    if (once->getState() != RemoteMember::reconnected_state) once->storeState(RemoteMember::disconnected_state);
}

Core::Ref<Core::Exception> MemberManager::forwardToManager(Core::Map* message) {
    RemoteMember* manager = remoteManager();
    if (!manager) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no remote manager");
    const Core::Value key(static_cast<Core::Object*>(m_group->getName().getString()));
    Core::Ref<Core::Exception> err = manager->send(key, Core::Value(message));
    if (err) return XQ_TRACE(err);
    return nullptr;
}

void MemberManager::completeRequestNamed(const char* name, Core::Object* result) {
    if (m_request && m_request->getName() == Core::StringValue(name)) completeRequest(result);
}

// ---------------------------------------------------------------- resets

Core::Ref<Core::Exception> MemberManager::reset(MemberDescriptor* manager) {
    const Core::StringValue& module = m_group->getName();
    ++m_resets;
    // The descriptor may belong to a member that is about to be removed.
    Core::Ref<MemberDescriptor> target = Core::Ref<MemberDescriptor>::share(manager);
    XQ_LOG(module, Core::LogDefs::FINEST, "reset");
    m_gmp->getDiscoveryManager()->stop();
    m_gmp->getConnectionManager()->stop();
    m_group->setSequenceNum(0);
    m_group->removeAllMembers();
    m_group->setSequenceNum(0);
    m_gmp->getSpaceProcessor()->leavingMetaspace();
    Core::Ref<Core::Map> next = m_gmp->getMessageFactory()->createContinueReset(target.get());
    if (m_request) {
        Core::Ref<Core::Exception> err = continueReset(next.get());
        if (err) return XQ_TRACE(err);
        return nullptr;
    }
    XQ_LOG(module, Core::LogDefs::WARNING,
           "node resetting, need restart, manager " << (target ? target->getMemberName().str() : std::string("NULL")));
    setState(resetting);
    // The spaces are reset before the join goes on: the metaspace resets
    // them on its own actor and then posts the continuation back here.
    if (m_metaspace) {
        m_rejoinSystemSpaces = true;
        Core::Ref<Core::Exception> err = m_metaspace->leaveSpaces(m_gmp->getGmpActor(), target.get());
        if (!err) return nullptr;
        XQ_LOG(module, Core::LogDefs::WARNING, "spaces not reset: " << err->toString());
    }
    m_gmp->getGmpActor()->handleObject(next.get(), 0);
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::continueReset(Core::Map* message) {
    XQ_LOG(m_group->getName(), Core::LogDefs::FINEST, "continue reset");
    setState(state_none);
    MemberDescriptor* manager = objectIn<MemberDescriptor>(message, "member_descriptor");
    if (manager) {
        Core::Ref<MemberDescriptor> keep = Core::Ref<MemberDescriptor>::share(manager);
        Core::Ref<Core::Exception> err = populateLocalDescriptor();
        if (err) return XQ_TRACE(err);
        err = joinMetaspace(manager);
        if (err) return XQ_TRACE(err);
        return nullptr;
    }
    Core::Ref<Core::Exception> err = processJoinMetaspace();
    if (err) return XQ_TRACE(err);
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processResetMsg(Core::Map* message, Core::UcConnection* connection) {
    const Core::StringValue& module = m_group->getName();
    Member* manager = m_group->getManager();
    if (!manager) return nullptr;
    MemberDescriptor* named = objectIn<MemberDescriptor>(message, "manager_descriptor");
    MemberDescriptor* claimed = objectIn<MemberDescriptor>(message, "sender_descriptor");
    XQ_LOG(module, Core::LogDefs::FINE,
           "received reset message from " << infoOf(claimed) << " manager in reset msg " << infoOf(named));
    // The sender is the member bound to the connection, whatever the message
    // names; only the manager may reset its members.
    Member* sender = senderOf(connection);
    if (!sender || sender != manager || (claimed && !sameMember(claimed, sender->getDescriptor()))) {
        XQ_LOG(module, Core::LogDefs::FINE, "received reset message from node other than my manager");
        return nullptr;
    }
    Core::Ref<Core::Exception> err = reset(named);
    if (err) return XQ_TRACE(err);
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processKillMsg(Core::Map* message, Core::UcConnection* connection) {
    const Core::StringValue& module = m_group->getName();
    MemberDescriptor* md = objectIn<MemberDescriptor>(message, "manager_descriptor");
    const uint32_t count = uintIn(message, "member_count");
    XQ_LOG(module, Core::LogDefs::FINE, "Received Kill message from " << infoOf(md) << " having members_count=" << count);
    if (!md) return nullptr;
    if (!isFrom(connection, md)) {
        XQ_LOG(module, Core::LogDefs::WARNING, "ignoring kill message: its sender does not match its connection");
        return nullptr;
    }
    Core::Ref<MemberDescriptor> sender = Core::Ref<MemberDescriptor>::share(md);
    Member* manager = m_group->getManager();
    const bool fromManager = manager && sameMember(manager->getDescriptor(), md);
    switch (m_state) {
        case joining_state: {
            XQ_LOG(module, Core::LogDefs::FINE,
                   "received kill message from other manager descriptor = " << infoOf(md) << ", resetting");
            Core::Ref<Core::Exception> err = reset(sender.get());
            if (err) return XQ_TRACE(err);
            return nullptr;
        }
        case resetting:
            XQ_LOG(module, Core::LogDefs::FINER, "already in progress of resetting");
            return nullptr;
        case manager_discovered_state:
            if (fromManager && remoteManager()) remoteManager()->sendHello();
            else reset(nullptr);
            return nullptr;
        default:
            if (fromManager) {
                XQ_LOG(module, Core::LogDefs::FINE, "resetting to manager " << md->getMemberName());
                return nullptr;
            }
            resolveNetworkPartition(sender.get(), static_cast<int32_t>(count));
            return nullptr;
    }
}

Core::Ref<Core::Exception> MemberManager::processRediscoverMsg(Core::Map* message, Core::UcConnection* connection) {
    const Core::StringValue& module = m_group->getName();
    MemberDescriptor* md = objectIn<MemberDescriptor>(message, "sender_descriptor");
    MemberDescriptor* receiver = objectIn<MemberDescriptor>(message, "receiver_descriptor");
    XQ_LOG(module, Core::LogDefs::FINE,
           "received RediscoveryMsg from other manager descriptor = " << infoOf(md)
                                                                      << " in state = " << getStateAsString(m_state));
    if (!md) return nullptr;
    if (!isFrom(connection, md)) {
        XQ_LOG(module, Core::LogDefs::WARNING, "ignoring rediscover message: its sender does not match its connection");
        return nullptr;
    }
    Core::Ref<MemberDescriptor> sender = Core::Ref<MemberDescriptor>::share(md);
    switch (m_state) {
        case joining_state: {
            Core::Ref<Core::Exception> err = reset(sender.get());
            if (err) return XQ_TRACE(err);
            m_gmp->getDiscoveryManager()->setPotentialManager(sender.get());
            return nullptr;
        }
        case manager_discovered_state: {
            XQ_LOG(module, Core::LogDefs::FINE, "rediscover on request");
            Core::Ref<Core::Exception> err = reset(nullptr);
            if (err) return XQ_TRACE(err);
            m_gmp->getDiscoveryManager()->setPotentialManager(sender.get());
            return nullptr;
        }
        case joined_state:
            if (!sameMember(receiver, m_localMember->getDescriptor()))
                contactOnce(sender.get(), [](RemoteMember* other) { other->sendKillMsg(); });
            return nullptr;
        default:
            XQ_LOG(module, Core::LogDefs::FINE,
                   "received rediscoveryMsg from " << infoOf(md) << " in state = " << getStateAsString(m_state));
            return nullptr;
    }
}

Core::Ref<Core::Exception> MemberManager::processNotManager(Core::Map*, Core::UcConnection* connection) {
    const Core::StringValue& module = m_group->getName();
    XQ_LOG(module, Core::LogDefs::FINEST, "not manager");
    Member* sender = senderOf(connection);
    if (!sender) return nullptr;
    Member* manager = m_group->getManager();
    if (manager && manager != sender) {
        XQ_LOG(module, Core::LogDefs::FINEST, "still believe he has to be manager");
        XQ_LOG(module, Core::LogDefs::FINEST, dumpOf(m_group->getMembers()));
        return nullptr;
    }
    if (manager) {
        XQ_LOG(module, Core::LogDefs::WARNING,
               "received NotManager from other node " << sender->getInfo() << ". my manager info is stale, resetting");
    } else {
        XQ_LOG(module, Core::LogDefs::WARNING,
               "Received Not Manager from other node. I don't have manager info. Resetting...");
    }
    Core::Ref<Core::Exception> err = reset(nullptr);
    if (err) return XQ_TRACE(err);
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processContactNewManager(Core::Map* message, Core::UcConnection*) {
    const Core::StringValue& module = m_group->getName();
    XQ_LOG(module, Core::LogDefs::FINEST, "contact new manager");
    MemberDescriptor* md = objectIn<MemberDescriptor>(message, "manager_descriptor");
    // Sent by a member of another partition to this side's manager; nobody
    // else has a conflict to settle.
    if (!md || !isLocalManager() || sameMember(md, m_localMember->getDescriptor())) return nullptr;
    contactOnce(md, [&](RemoteMember* other) {
        XQ_LOG(module, Core::LogDefs::FINEST, "Connection successful to new Manager");
        other->sendGlobalMemberList();
    });
    return nullptr;
}

// ---------------------------------------------------------------- manager heartbeat and partitions

Core::Ref<Core::Exception> MemberManager::processManagerMcHeartbeatTimer(Core::Map*) {
    if (m_group->getMulticastDiscovery() != 1 || !isLocalManager()) return nullptr;
    XQ_LOG(m_group->getName(), Core::LogDefs::FINEST, "Sending MC HB from manager ");
    m_group->sendMcManagerHeartbeat();
    Core::Ref<Core::Exception> err = m_localMember->getMcHeartbeatTimer()->start(MANAGER_MC_HEARTBEAT_TIME, false);
    if (err) return XQ_TRACE(err);
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processMcManagerHeartbeat(Core::Map* heartbeat) {
    const Core::StringValue& module = m_group->getName();
    if (m_state == initial_state || m_state == leaving_state || m_state == resetting) return nullptr;
    MemberDescriptor* md = objectIn<MemberDescriptor>(heartbeat, "manager_descriptor");
    if (!md) return nullptr;
    XQ_LOG(module, Core::LogDefs::FINEST,
           "Receiving manager heartbeat from manager " << md->getIpAsStr() << ":" << md->getPort());
    MemberDescriptor* local = m_localMember->getDescriptor();
    if (local && (md->getMemberId() == local->getMemberId() ||
                  (md->getIp() == local->getIp() && md->getPort() == local->getPort())))
        return nullptr;
    switch (m_state) {
        case joining_state:
            m_gmp->getDiscoveryManager()->setDiscoveredManager(md);
            return nullptr;
        case members_discovered_state:
        case members_acquianted_state:
        case joined_state: {
            Member* manager = m_group->getManager();
            if (!manager || !manager->getDescriptor() || manager->getDescriptor()->compare(md) == 0 ||
                !isLocalManager())
                return nullptr;
            XQ_LOG(module, Core::LogDefs::WARNING,
                   "Received multicast heartbeat from other manager, sending my membership information to resolve");
            contactOnce(md, [](RemoteMember* other) { other->sendGlobalMemberList(); });
            return nullptr;
        }
        default:
            return nullptr;
    }
}

Core::Ref<Core::Exception> MemberManager::resolveNetworkPartition(MemberDescriptor* otherManager, int32_t otherCount) {
    const Core::StringValue& module = m_group->getName();
    Member* manager = m_group->getManager();
    if (!otherManager || !manager || !manager->getDescriptor()) {
        XQ_LOG(module, Core::LogDefs::FINE, "no manager to resolve a partition against");
        return nullptr;
    }
    Core::Ref<MemberDescriptor> other = Core::Ref<MemberDescriptor>::share(otherManager);
    const int64_t local = m_group->getMemberCount();
    bool migrate = false;
    if (local < otherCount) {
        XQ_LOG(module, Core::LogDefs::WARNING,
               "migrating to other metaspace, more member local=" << local << ", remote=" << otherCount
                                                                   << ", resetting to manager " << other->getMemberName());
        migrate = true;
    } else if (local > otherCount) {
        XQ_LOG(module, Core::LogDefs::FINEST,
               "staying in current metaspace, local=" << local << ", remote=" << otherCount);
    } else if (other->compare(manager->getDescriptor()) > 0) {
        XQ_LOG(module, Core::LogDefs::WARNING,
               "Migrating to other metaspace, earlier member, resetting to manager " << other->getMemberName());
        migrate = true;
    } else {
        XQ_LOG(module, Core::LogDefs::FINEST, "staying in current metaspace");
    }
    if (migrate) {
        m_group->sendResetMsg(other.get());
        Core::Ref<Core::Exception> err = reset(m_group->getMulticastDiscovery() == 1 ? nullptr : other.get());
        if (err) return XQ_TRACE(err);
        return nullptr;
    }
    const bool manager_ = isLocalManager();
    contactOnce(other.get(), [&](RemoteMember* peer) {
        if (manager_) peer->sendGlobalMemberList();
        else peer->sendContactNewManager();
    });
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::reformCluster() {
    if (!isLocalManager()) {
        XQ_LOG(m_group->getName(), Core::LogDefs::FINEST, "local member is not manager anymore");
        return nullptr;
    }
    XQ_RETURN_IF_ERROR(m_group->sendClusterUpdate());
    if (SpaceProcessor* spaces = m_gmp ? m_gmp->getSpaceProcessor() : nullptr)
        XQ_RETURN_IF_ERROR(spaces->revisitSMLs());
    XQ_RETURN_IF_ERROR(m_group->revisitMML());
    return nullptr;
}

// ---------------------------------------------------------------- heartbeats and time-outs

Core::Ref<Core::Exception> MemberManager::processMemberHeartbeat(Core::Map*, Core::UcConnection* connection) {
    RemoteMember* sender = dynamic_cast<RemoteMember*>(senderOf(connection));
    if (!sender || !sender->getDescriptor()) return nullptr;
    XQ_LOG(m_group->getName(), Core::LogDefs::FINEST, "process HB " << sender->getDescriptor()->getMemberName());
    XQ_RETURN_IF_ERROR(sender->receiveMemberHeartbeat(true));
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processMemberHeartbeatTimeout(Core::Map* timer) {
    const Core::StringValue& module = m_group->getName();
    if (m_state != joined_state) return nullptr;
    Member* member = memberOfTimer(timer);
    MemberDescriptor* md = member ? member->getDescriptor() : nullptr;
    if (!md || (md->getRole() != MemberDescriptor::member && md->getRole() != MemberDescriptor::manager))
        return nullptr;
    XQ_LOG(module, Core::LogDefs::FINER, TIMEOUT_MARK);
    XQ_LOG(module, Core::LogDefs::FINER, "member heartbeat timeout for " << md->getMemberName());
    RemoteMember* remote = dynamic_cast<RemoteMember*>(member);
    if (!remote) return nullptr;
    Core::Ref<RemoteMember> keep = Core::Ref<RemoteMember>::share(remote);
    if (m_group->getGmpState() == Group::SUSPENDED) {
        // While suspended silence is expected; it never counts.
        remote->receiveMemberHeartbeat(true);
        return nullptr;
    }
    const int32_t misses = remote->getMissedHeartbeats() + 1;
    remote->setMissedHeartbeats(misses);
    if (remote->isDataFlowing()) {
        XQ_LOG(module, Core::LogDefs::FINE, "member heartbeat timeout, but data still flowing " << remote->getInfo());
        remote->receiveMemberHeartbeat(true);
        remote->getConnection()->clearReceiveCount();
        return nullptr;
    }
    XQ_LOG(module, Core::LogDefs::FINE, "NO data flowing from " << md->getMemberName() << " member");
    if (misses >= MAX_MEMBER_HEARTBEAT_MISSES && misses % MAX_MEMBER_HEARTBEAT_MISSES == 0) {
        XQ_LOG(module, Core::LogDefs::WARNING,
               "consecutively missed " << misses << " heartbeats from " << remote->getInfo());
        remote->closeUcConnection();
        remote->reconnect();
    } else if (misses < MAX_MEMBER_HEARTBEAT_MISSES) {
        XQ_LOG(module, Core::LogDefs::FINE,
               "consecutively missed heartbeats from " << md->getMemberName() << " " << misses << " times");
    }
    remote->receiveMemberHeartbeat(false);
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processRequestTimeout(Core::Map* timer) {
    const Core::StringValue& module = m_group->getName();
    XQ_LOG(module, Core::LogDefs::FINEST, "start");
    if (m_state == joined_state || m_state == resetting) return nullptr;
    if (m_state == joining_state)
        return XQ_ERROR(GmpErrors::BAD_STATE, Core::StringValue(std::string("Request Timeout in state=") +
                                                                getStateAsString(m_state)));
    Member* member = memberOfTimer(timer);
    RemoteMember* remote = dynamic_cast<RemoteMember*>(member);
    MemberDescriptor* md = remote ? remote->getDescriptor() : nullptr;
    if (!md || (md->getRole() != MemberDescriptor::member && md->getRole() != MemberDescriptor::manager))
        return nullptr;
    Core::Ref<RemoteMember> keep = Core::Ref<RemoteMember>::share(remote);
    Core::Map* request = objectIn<Core::Map>(timer, "request");
    const std::string name = textIn(request, "name");
    if (m_state == leaving_state) {
        if (name != "gmp.metaspace.leave_metaspace") return nullptr;
        Core::Ref<Core::Exception> err = prepareToLeaveMetaspace();
        if (err) return XQ_TRACE(err);
        return nullptr;
    }
    XQ_LOG(module, Core::LogDefs::FINE, "request timeout for\n" << dumpOf(request));
    remote->timeoutRequest(timer);
    if (name == "gmp.metaspace.hello") {
        MemberDescriptor* local = m_localMember->getDescriptor();
        XQ_LOG(module, Core::LogDefs::INFO,
               "Possible firewall problem: peer from " << remote->getInfo()
                                                       << " could not establish a TCP connection to me on port="
                                                       << (local ? local->getPort() : 0) << "\nRetrying....");
    } else if (name == "gmp.metaspace.get_global_member_list" || name == "gmp.metaspace.join_metaspace") {
        XQ_LOG(module, Core::LogDefs::WARNING, name << " request timeout, resetting");
    } else {
        XQ_LOG(module, Core::LogDefs::FINEST, "bad request=" << name);
        return nullptr;
    }
    Core::Ref<Core::Exception> err = reset(nullptr);
    if (err) return XQ_TRACE(err);
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processManagerNotifyTimeout(Core::Map* timer) {
    const Core::StringValue& module = m_group->getName();
    Member* lost = memberOfTimer(timer);
    if (!lost) return nullptr;
    if (!m_group->getManager()) {
        XQ_LOG(module, Core::LogDefs::FINEST, "manager is null");
    } else if (isLocalManager()) {
        XQ_LOG(module, Core::LogDefs::FINER, "local node is manager, no need to send manager notify");
    } else if (RemoteMember* manager = remoteManager()) {
        manager->sendManagerNotify(lost->getDescriptor());
    }
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processManagerNotify(Core::Map* message, Core::UcConnection* connection) {
    // The reporter is the member bound to the connection.
    Member* reporter = senderOf(connection);
    if (!reporter) return nullptr;
    MemberDescriptor* lost = objectIn<MemberDescriptor>(message, "disconnected_member_descriptor");
    XQ_LOG(m_group->getName(), Core::LogDefs::INFO,
           "connectivity disrupted between " << reporter->getInfo() << " and " << infoOf(lost));
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processVerifyManager(Core::Map*, Core::UcConnection* connection) {
    RemoteMember* sender = dynamic_cast<RemoteMember*>(senderOf(connection));
    if (!sender) return nullptr;
    XQ_LOG(m_group->getName(), Core::LogDefs::FINEST, "received Verify Manager from " << sender->getInfo());
    MemberDescriptor* potential = m_gmp->getConnectionManager()->getPotentialManager(m_group->getMembers());
    if (sameMember(potential, sender->getDescriptor())) sender->sendVerifyManagerReply();
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processVerifyManagerReply(Core::Map*, Core::UcConnection* connection) {
    const Core::StringValue& module = m_group->getName();
    RemoteMember* sender = dynamic_cast<RemoteMember*>(senderOf(connection));
    if (!sender) return nullptr;
    XQ_LOG(module, Core::LogDefs::FINEST, "received Verify Manager Reply from " << sender->getInfo());
    const bool awaited = sender->isVerifyManagerSent();
    sender->setVerifyManagerSent(false);
    // Only a reply that was asked for can complete the exchange.
    if (!awaited || !m_group->isVerifyManagerComplete()) return nullptr;
    XQ_LOG(module, Core::LogDefs::FINE, "verify manager complete for all nodes");
    m_group->stopClusterUpdateTimer();
    m_gmp->getConnectionManager()->processClusterUpdateTimeout(nullptr);
    return nullptr;
}

// ---------------------------------------------------------------- reconnects

Core::Ref<Core::Exception> MemberManager::processMemberReconnectTimeout(Core::Map* timer) {
    const Core::StringValue& module = m_group->getName();
    XQ_LOG(module, Core::LogDefs::FINEST, "member reconnect timeout ");
    if (!m_group->getManager()) {
        XQ_LOG(module, Core::LogDefs::FINEST, "manager null");
        return nullptr;
    }
    if (isLocalManager()) {
        XQ_LOG(module, Core::LogDefs::FINEST, "local is manager");
        return nullptr;
    }
    MemberDescriptor* md = objectIn<MemberDescriptor>(timer, "member_descriptor");
    XQ_LOG(module, Core::LogDefs::FINE, "member reconnect timeout for " << infoOf(md));
    RemoteMember* remote = dynamic_cast<RemoteMember*>(memberOfTimer(timer));
    if (!remote) return nullptr;
    Core::UcConnection* repair = remote->getReconnectConnection();
    const Core::Value* ptr = timer ? timer->getValue(Core::Value("connection_ptr")) : nullptr;
    if (!repair || !ptr || ptr->isNone() ||
        ptr->getInt64() != static_cast<int64_t>(reinterpret_cast<intptr_t>(repair)))
        return nullptr;
    if (m_group->isDisconnectPending() && remote->getState() != RemoteMember::reconnected_state) return nullptr;
    if (repair->isConnected()) remote->sendReconnect();
    else remote->reconnect();
    remote->startReconnectTimer();
    return nullptr;
}

namespace {

template <class Each>
void forEachReconnected(Core::Map* message, Each each) {
    Core::MemberIdSet* ids = objectIn<Core::MemberIdSet>(message, "reconnected_member_ids");
    if (!ids) return;
    std::vector<Core::MemberId> copy;
    for (Core::MemberIdSet::Iter it = ids->begin(); it != ids->end(); ++it) copy.push_back(*it);
    for (const Core::MemberId& id : copy) each(id);
}

}  // namespace

Core::Ref<Core::Exception> MemberManager::processReconnect(Core::Map* message, Core::UcConnection* connection) {
    const Core::StringValue& module = m_group->getName();
    if (m_state != joined_state || !connection) return nullptr;
    MemberDescriptor* md = objectIn<MemberDescriptor>(message, "member_descriptor");
    MemberDescriptor* theirManager = objectIn<MemberDescriptor>(message, "manager_descriptor");
    XQ_LOG(module, Core::LogDefs::FINE, "reconnect request from " << infoOf(md));
    RemoteMember* remote = md ? dynamic_cast<RemoteMember*>(m_group->getMemberById(md->getMemberId())) : nullptr;
    Member* manager = m_group->getManager();
    if (!remote) {
        XQ_LOG(module, Core::LogDefs::FINER,
               "member info not found for reconnect " << infoOf(md) << "their manager info " << infoOf(theirManager)
                                                      << (manager ? " my manager " + manager->getInfo().str() : ""));
        return nullptr;
    }
    // The repair connection comes from the member's own address (or is
    // already its own); another peer cannot take the member's place.
    if (!isFrom(connection, remote->getDescriptor())) {
        XQ_LOG(module, Core::LogDefs::WARNING, "ignoring reconnect request: its sender does not match its connection");
        return nullptr;
    }
    if (!manager || !theirManager || theirManager->compare(manager->getDescriptor()) != 0) {
        XQ_LOG(module, Core::LogDefs::FINE, "ignoring reconnect request. remote node's manager info is stale");
        return nullptr;
    }
    Core::Ref<RemoteMember> keep = Core::Ref<RemoteMember>::share(remote);
    XQ_LOG(module, Core::LogDefs::WARNING, "reconnected to member " << remote->getInfo());
    remote->setConnection(connection);
    remote->setState(RemoteMember::acquainted_state);
    // The manager keeps its role; any other peer is a member again.
    remote->setRole(remote->getDescriptor()->getRole() == MemberDescriptor::manager ? MemberDescriptor::manager
                                                                                     : MemberDescriptor::member);
    remote->sendReconnectReply();
    m_gmp->getConnectionManager()->memberReconnected(md->getMemberId());
    forEachReconnected(message, [this](const Core::MemberId& id) { reconnectMember(id); });
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processReconnectReply(Core::Map* message, Core::UcConnection* connection) {
    const Core::StringValue& module = m_group->getName();
    if (m_state != joined_state) return nullptr;
    MemberDescriptor* md = objectIn<MemberDescriptor>(message, "member_descriptor");
    XQ_LOG(module, Core::LogDefs::FINE, "reconnect is successful with " << infoOf(md));
    // The reply comes on the repair connection, bound to the member it repairs.
    RemoteMember* remote = dynamic_cast<RemoteMember*>(senderOf(connection));
    if (!remote || !sameMember(remote->getDescriptor(), md) ||
        m_group->getMemberById(md->getMemberId()) != remote) {
        XQ_LOG(module, Core::LogDefs::FINE, "ReconnectReply: member info not found");
        return nullptr;
    }
    Core::Ref<RemoteMember> keep = Core::Ref<RemoteMember>::share(remote);
    remote->updateAfterReconnect(connection);
    m_gmp->getConnectionManager()->memberReconnected(md->getMemberId());
    forEachReconnected(message, [this](const Core::MemberId& id) { reconnectMember(id); });
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processMemberReconnected(Core::Map* message, Core::UcConnection* connection) {
    if (m_state != joined_state) return nullptr;
    Member* sender = senderOf(connection);
    if (connection && (!sender || !sender->getDescriptor() ||
                       m_group->getMemberById(sender->getDescriptor()->getMemberId()) != sender))
        return nullptr;
    Core::MemberId id;
    id.fromString(Core::StringValue(textIn(message, "member_id")));
    reconnectMember(id);
    return nullptr;
}

void MemberManager::reconnectMember(const Core::MemberId& id) {
    RemoteMember* remote = dynamic_cast<RemoteMember*>(m_group->getMemberById(id));
    if (!remote || remote->isActivePrecise()) return;
    remote->setState(RemoteMember::reconnected_state);
    remote->reconnect();
}

Core::Ref<Core::Exception> MemberManager::processUpdateConnection(Core::Map* message, Core::UcConnection* connection) {
    const Core::StringValue& module = m_group->getName();
    MemberDescriptor* md = objectIn<MemberDescriptor>(message, "member_descriptor");
    XQ_LOG(module, Core::LogDefs::FINEST, "update Connection");
    XQ_LOG(module, Core::LogDefs::FINEST, "update Connection received form member " << dumpOf(md));
    RemoteMember* remote = md ? dynamic_cast<RemoteMember*>(m_group->findMemberByIpPort(md)) : nullptr;
    if (!remote) {
        XQ_LOG(module, Core::LogDefs::FINER, "Member not found to update connection " << infoOf(md));
        return nullptr;
    }
    if (!connection || !isFrom(connection, remote->getDescriptor())) {
        XQ_LOG(module, Core::LogDefs::WARNING, "ignoring connection update: its sender does not match its connection");
        return nullptr;
    }
    Core::Ref<RemoteMember> keep = Core::Ref<RemoteMember>::share(remote);
    remote->setConnection(connection);
    remote->setState(RemoteMember::acquainted_state);
    remote->setState(RemoteMember::connected_state);
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processBadRequest(Core::Map* message, Core::UcConnection*) {
    XQ_LOG(m_group->getName(), Core::LogDefs::WARNING, textIn(message, "message"));
    return nullptr;
}

// ---------------------------------------------------------------- suspend and resume

Core::Ref<Core::Exception> MemberManager::processSuspendMetaspace(Core::Map* message, Core::UcConnection* connection) {
    const Core::StringValue& module = m_group->getName();
    MemberDescriptor* md = objectIn<MemberDescriptor>(message, "member_descriptor");
    if (!md) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no member_descriptor");
    // A forwarded request comes from a member of the group.
    if (connection && !senderOf(connection)) return nullptr;
    XQ_LOG(module, Core::LogDefs::FINE, "metaspace_suspend from md = " << md->getInfo());
    MemberDescriptor* local = m_localMember->getDescriptor();
    const MemberDescriptor::Role role = local ? local->getRole() : MemberDescriptor::no_role;
    if (role == MemberDescriptor::manager) {
        if (m_group->getGmpState() == Group::SUSPENDED) {
            XQ_LOG(module, Core::LogDefs::FINE, "metaspace already suspended");
        } else {
            m_group->setGmpState(Group::SUSPENDED);
            m_group->setSequenceNum(m_group->getSequenceNum() + 1);
            m_group->sendGlobalMemberList(m_group.get(), nullptr);
        }
        onSuspend(nullptr);
        return nullptr;
    }
    if (role == MemberDescriptor::member) {
        if (m_group->getGmpState() == Group::SUSPENDED) {
            onSuspend(nullptr);
            return nullptr;
        }
        Core::Ref<Core::Exception> err = forwardToManager(message);
        if (err) return XQ_TRACE(err);
        return nullptr;
    }
    // Not a member of the metaspace: nothing to suspend.
    return XQ_ERROR(GmpErrors::BAD_STATE,
                    Core::StringValue(std::string("suspend in state=") + getStateAsString(m_state)));
}

Core::Ref<Core::Exception> MemberManager::processResumeMetaspace(Core::Map* message, Core::UcConnection* connection) {
    const Core::StringValue& module = m_group->getName();
    MemberDescriptor* md = objectIn<MemberDescriptor>(message, "member_descriptor");
    if (connection && !senderOf(connection)) return nullptr;
    XQ_LOG(module, Core::LogDefs::FINE, "metaspace_resume from md = " << infoOf(md));
    if (isLocalManager()) {
        if (m_group->getGmpState() == Group::SUSPENDED) {
            m_group->setGmpState(Group::ACTIVE);
            m_group->setSequenceNum(m_group->getSequenceNum() + 1);
            m_group->sendGlobalMemberList(m_group.get(), nullptr);
        } else {
            XQ_LOG(module, Core::LogDefs::FINE, "metaspace already active");
        }
        onResume(nullptr);
        return nullptr;
    }
    if (m_group->getGmpState() == Group::ACTIVE) {
        onResume(nullptr);
        return nullptr;
    }
    Core::Ref<Core::Exception> err = forwardToManager(message);
    if (err) return XQ_TRACE(err);
    return nullptr;
}

Core::Ref<Core::Exception> MemberManager::processClusterResume(Core::Map* message, Core::UcConnection* connection) {
    const Core::StringValue& module = m_group->getName();
    MemberDescriptor* issuer = objectIn<MemberDescriptor>(message, "member_descriptor");
    if (connection && !senderOf(connection)) return nullptr;
    ConnectionManager* cm = m_gmp->getConnectionManager();
    MemberDescriptor* potential = cm->getPotentialManager(m_group->getMembers());
    if (!potential) return nullptr;
    if (sameMember(potential, m_localMember->getDescriptor())) {
        XQ_LOG(module, Core::LogDefs::INFO, "resuming cluster, issued by " << infoOf(issuer));
        Core::Ref<Core::Exception> err = cm->handleDisconnects();
        if (err) return XQ_TRACE(err);
        return nullptr;
    }
    RemoteMember* remote = dynamic_cast<RemoteMember*>(m_group->getMemberById(potential->getMemberId()));
    if (!remote) return nullptr;
    XQ_LOG(module, Core::LogDefs::FINE,
           "processResumeCluster, sending request to potential manager " << remote->getInfo());
    const Core::Value key(static_cast<Core::Object*>(module.getString()));
    Core::Ref<Core::Exception> err = remote->send(key, Core::Value(message));
    if (err) return XQ_TRACE(err);
    return nullptr;
}

void MemberManager::onSuspend(Core::Object* result) { completeRequestNamed("metaspace.suspend", result); }

void MemberManager::onResume(Core::Object* result) { completeRequestNamed("metaspace.resume", result); }
