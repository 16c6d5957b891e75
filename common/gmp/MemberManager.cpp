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
#include "common/gmp/GmpMessageFactory.h"
#include "common/gmp/SpaceProcessor.h"
#include "common/gmp/metaspace/RemoteMember.h"
#include "core/system/Log.h"
#include "common/gmp/GmpErrors.h"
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

Core::Ref<Core::Exception> MemberManager::init(Metaspace*, Gmp* gmp, Core::Transport* discovery,
                                               Core::Transport* unicast,
                                               Core::Dispatcher* dispatcher,
                                               Core::Map* configuration) {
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

Core::Ref<Core::Exception> MemberManager::reset(MemberDescriptor*) {
    ++m_resets;
    return nullptr;
}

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
    } else if (name == "metaspace.cluster_msg" && textOf(request->getRequest(), "message") == "info") {
        // The suspects and their status, at once.
        Core::Ref<Core::Map> info;
        processClusterInfo(info);
        completeRequest(info.get());
        return nullptr;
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
    if (!err) return;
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
    if (!connection || !dynamic_cast<Member*>(connection->getContext().get())) return nullptr;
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
    const Core::Value* v = message ? message->getValue(Core::Value("exception")) : nullptr;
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

Core::Ref<Core::Exception> MemberManager::processGlobalMemberList(Core::Map* message, Core::UcConnection*) {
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
    if (manager && manager->getDescriptor() && manager->getDescriptor()->getMemberId() != issuer->getMemberId() &&
        manager->getDescriptor()->getRole() == MemberDescriptor::manager && m_state != leaving_state) {
        // A second manager: partition resolution is not built here; the list
        // is not applied.
        XQ_LOG(module, Core::LogDefs::FINEST, "network partition detected");
        return nullptr;
    }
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
        const Group::GmpState now = m_group->getGmpState();
        if (before == Group::SUSPENDED && now == Group::ACTIVE) onResume(nullptr);
        else if (before == Group::ACTIVE && now == Group::SUSPENDED) onSuspend(nullptr);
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

void MemberManager::onSuspend(Core::Object* result) {
    XQ_LOG(m_group->getName(), Core::LogDefs::FINEST, "onSuspend");
    completeRequest(result);
}

void MemberManager::onResume(Core::Object* result) {
    XQ_LOG(m_group->getName(), Core::LogDefs::FINEST, "onResume");
    completeRequest(result);
}
