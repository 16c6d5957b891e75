#include "common/gmp/GmpActor.h"

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/gmp/ConnectionManager.h"
#include "common/gmp/DiscoveryManager.h"
#include "common/gmp/Gmp.h"
#include "common/gmp/GmpErrors.h"
#include "common/gmp/MemberManager.h"
#include "common/gmp/SpaceGroup.h"
#include "common/gmp/SpaceProcessor.h"
#include "common/gmp/metaspace/Group.h"
#include "common/gmp/metaspace/LocalMember.h"
#include "common/gmp/metaspace/RemoteMember.h"
#include "common/gmp/transport/GmpMsg.h"
#include "common/gmp/transport/GmpTransport.h"
#include "common/admin/AdminRequest.h"
#include "common/metaspace/MetaspaceRequest.h"
#include "core/lang/CoreErrors.h"
#include "core/model/PriorityQueue.h"
#include "core/services/transport/base/ConnectEvent.h"
#include "core/services/transport/base/DisconnectEvent.h"
#include "core/system/Log.h"

using Core::LogDefs;
using Core::Ref;
using Core::Value;

namespace {

std::string text(const Core::Object* object) {
    std::ostringstream out;
    if (object) object->streamOut(out, Core::FORMAT_EXPANDED, 0);
    return out.str();
}

std::string nameOf(Core::Map* map) {
    const Value* name = map ? map->getValue(Value("name")) : nullptr;
    return name && name->getString() ? std::string(name->getString()->c_str()) : std::string();
}

enum Target { MEMBER_MANAGER, DISCOVERY_MANAGER, CONNECTION_MANAGER, SPACE_PROCESSOR, CHAIN,
              GROUP_ATTACH, GROUP_DETACH, ACTOR_LOG, ACTOR_VERIFY, REMOTE_JOIN };

struct Route {
    const char* name;
    Target target;
};

// Maps posted to the actor: timers, the front, the space side.
const Route POSTED[] = {
    {"gmp.metaspace.manager_mc_heartbeat_timer", MEMBER_MANAGER},
    {"gmp.metaspace.manager_discover_timeout", DISCOVERY_MANAGER},
    {"gmp.metaspace.manager_rediscovery_timeout", DISCOVERY_MANAGER},
    {"gmp.metaspace.cluster_update_timer", CONNECTION_MANAGER},
    {"gmp.metaspace.connection_timeout", CONNECTION_MANAGER},
    {"gmp.metaspace.discovery_heartbeat_timeout", DISCOVERY_MANAGER},
    {"gmp.metaspace.member_connect_timeout", DISCOVERY_MANAGER},
    {"gmp.metaspace.group_heartbeat_timer", MEMBER_MANAGER},
    {"gmp.metaspace.update_chain_timeout", CHAIN},
    {"gmp.metaspace.member_heartbeat_timeout", MEMBER_MANAGER},
    {"gmp.metaspace.request_timeout", MEMBER_MANAGER},
    {"gmp.metaspace.reconnect_timeout", MEMBER_MANAGER},
    {"gmp.metaspace.manager_notify_timeout", MEMBER_MANAGER},
    {"gmp.metaspace.attach_listener", GROUP_ATTACH},
    {"gmp.metaspace.detach_listener", GROUP_DETACH},
    {"gmp.space.join_space", SPACE_PROCESSOR},
    {"gmp.space.prepare_peer_role", SPACE_PROCESSOR},
    {"gmp.space.view_accepted", SPACE_PROCESSOR},
    {"gmp.space.view_synced", SPACE_PROCESSOR},
    {"gmp.space.leave_space", SPACE_PROCESSOR},
    {"gmp.continue_reset", MEMBER_MANAGER},
    {"gmp.space.attach_listener", SPACE_PROCESSOR},
    {"gmp.space.detach_listener", SPACE_PROCESSOR},
    {"gmp.log_gmp", ACTOR_LOG},
    {"gmp.verify_gmp", ACTOR_VERIFY},
    {"gmp.metaspace.global_member_list", MEMBER_MANAGER},
};

// Maps received from peers on member connections.
const Route UNICAST[] = {
    {"gmp.metaspace.cluster_update", MEMBER_MANAGER},
    {"gmp.metaspace.authentication", MEMBER_MANAGER},
    {"gmp.metaspace.get_manager", DISCOVERY_MANAGER},
    {"gmp.metaspace.get_manager_reply", DISCOVERY_MANAGER},
    {"gmp.metaspace.kill_msg", MEMBER_MANAGER},
    {"gmp.metaspace.reset_msg", MEMBER_MANAGER},
    {"gmp.metaspace.rediscover", MEMBER_MANAGER},
    {"gmp.metaspace.hello", MEMBER_MANAGER},
    {"gmp.metaspace.hello_reply", MEMBER_MANAGER},
    {"gmp.metaspace.reconnect", MEMBER_MANAGER},
    {"gmp.metaspace.reconnect_reply", MEMBER_MANAGER},
    {"gmp.metaspace.member_reconnected", MEMBER_MANAGER},
    {"gmp.metaspace.manager_notify", MEMBER_MANAGER},
    {"gmp.metaspace.not_manager", MEMBER_MANAGER},
    {"gmp.metaspace.update_connection", MEMBER_MANAGER},
    {"gmp.metaspace.gmp_suspended", MEMBER_MANAGER},
    {"gmp.metaspace.contact_new_manager", MEMBER_MANAGER},
    {"gmp.metaspace.name_not_available", MEMBER_MANAGER},
    {"gmp.metaspace.join_metaspace", MEMBER_MANAGER},
    {"gmp.metaspace.leave_metaspace", MEMBER_MANAGER},
    {"gmp.metaspace.suspend_request", MEMBER_MANAGER},
    {"gmp.metaspace.resume_request", MEMBER_MANAGER},
    {"gmp.metaspace.cluster_resume", MEMBER_MANAGER},
    {"gmp.metaspace.ok_to_leave_metaspace", MEMBER_MANAGER},
    {"gmp.metaspace.global_member_list", MEMBER_MANAGER},
    {"gmp.metaspace.get_global_member_list", MEMBER_MANAGER},
    {"gmp.metaspace.member_heartbeat", MEMBER_MANAGER},
    {"gmp.metaspace.verify_manager", MEMBER_MANAGER},
    {"gmp.metaspace.verify_manager_reply", MEMBER_MANAGER},
    {"gmp.space.join_space", SPACE_PROCESSOR},
    {"gmp.space.prepare_peer_role", SPACE_PROCESSOR},
    {"gmp.space.view_accepted", SPACE_PROCESSOR},
    {"gmp.space.view_synced", SPACE_PROCESSOR},
    {"gmp.space.leave_space", SPACE_PROCESSOR},
    {"gmp.metaspace.bad_request", MEMBER_MANAGER},
    {"gmp.metaspace.bad_connection_request", MEMBER_MANAGER},
    {"metaspace.join", REMOTE_JOIN},
};

// Maps received on the multicast discovery connection.
const Route MULTICAST[] = {
    {"gmp.metaspace.global_member_list", MEMBER_MANAGER},
    {"gmp.metaspace.manager_heartbeat", MEMBER_MANAGER},
    {"gmp.metaspace.discovery_heartbeat", DISCOVERY_MANAGER},
};

// What a connection may carry before its member is authenticated and
// approved, when the metaspace runs under a security policy.
const char* const PRE_ADMISSION[] = {
    "gmp.metaspace.get_manager",       "gmp.metaspace.get_manager_reply",
    "gmp.metaspace.kill_msg",          "gmp.metaspace.rediscover",
    "gmp.metaspace.name_not_available", "gmp.metaspace.hello",
    "gmp.metaspace.hello_reply",       "gmp.metaspace.authentication",
    "gmp.metaspace.bad_connection_request",
};

bool isPreAdmission(const std::string& name) {
    for (const char* allowed : PRE_ADMISSION)
        if (name == allowed) return true;
    return false;
}

template <size_t N>
const Route* find(const Route (&table)[N], const std::string& name) {
    if (name.empty()) return nullptr;
    for (const Route& r : table)
        if (name == r.name) return &r;
    return nullptr;
}

}  // namespace

GmpActor::GmpActor(const Core::StringValue& name)
    : Core::Actor(true, DEFAULT_STACK_SIZE, Core::NO_LIMIT, 3),
      m_name(name),
      m_memberManager(nullptr),
      m_spaceProcessor(nullptr),
      m_connectionManager(nullptr),
      m_discoveryManager(nullptr),
      m_gmpTransport(nullptr),
      m_dispatcher(nullptr) {
    setModuleName(name);
    setThreadName(name);
}

GmpActor::~GmpActor() = default;

Ref<Core::Exception> GmpActor::init(Gmp* gmp, Core::Dispatcher* dispatcher, Core::Map*) {
    m_name = gmp->getName();
    setModuleName(m_name);
    setThreadName(m_name);
    m_memberManager = gmp->getMemberManager();
    m_connectionManager = gmp->getConnectionManager();
    m_discoveryManager = gmp->getDiscoveryManager();
    m_spaceProcessor = gmp->getSpaceProcessor();
    Group* group = m_memberManager ? m_memberManager->getGroup() : nullptr;
    m_gmpTransport = group ? group->getGmpTransport() : nullptr;
    m_dispatcher = dispatcher;
    if (m_dispatcher) {
        m_dispatcher->attachReceiver(Value(""), this, 1);
        m_dispatcher->attachReceiver(Value(static_cast<Core::Object*>(m_name.getString())), this, 1);
    }
    return nullptr;
}

void GmpActor::processStop(Core::Stop*) {
    failQueuedRequests();
    if (!m_dispatcher) return;
    m_dispatcher->detachReceiver(Value(""), this);
    m_dispatcher->detachReceiver(Value(static_cast<Core::Object*>(m_name.getString())), this);
}

void GmpActor::failQueuedRequests() {
    // Requests still queued would never be answered: their callers wake now.
    if (getQueue()) {
        Ref<Core::Object> left;
        while (!getQueue()->dequeue(left, 0) && left) {
            if (auto* request = dynamic_cast<MetaspaceRequest*>(left.get())) {
                Ref<Core::Exception> err = XQ_ERROR(Core::CoreErrors::ACTOR_STOPPED, "membership stopped");
                request->setResponseIfEmpty(err.get());
                request->give();
            } else if (auto* admin = dynamic_cast<AdminRequest*>(left.get())) {
                Ref<Core::Exception> err = XQ_ERROR(Core::CoreErrors::ACTOR_STOPPED, "membership stopped");
                admin->acknowledge(err.get());
            }
            left.reset();
        }
    }
}

void GmpActor::processObject(Core::Object* object) {
    Ref<Core::Exception> err;
    if (auto* receive = dynamic_cast<Core::ReceiveEvent*>(object)) {
        err = processReceiveEvent(receive);
    } else if (auto* connect = dynamic_cast<Core::ConnectEvent*>(object)) {
        if (m_connectionManager) err = m_connectionManager->processConnectEvent(connect);
    } else if (auto* disconnect = dynamic_cast<Core::DisconnectEvent*>(object)) {
        if (m_connectionManager) err = m_connectionManager->processDisconnectEvent(disconnect);
    } else if (auto* chained = dynamic_cast<GmpMsg*>(object)) {
        err = processGmpMsg(chained, nullptr);
    } else if (auto* map = dynamic_cast<Core::Map*>(object)) {
        processMap(map);
    } else if (auto* request = dynamic_cast<MetaspaceRequest*>(object)) {
        Ref<Core::Exception> failed = processMetaspaceRequest(request);
        if (failed) {
            request->setResponseIfEmpty(failed.get());
            request->give();
        }
    } else if (auto* admin = dynamic_cast<AdminRequest*>(object)) {
        Ref<Core::Exception> failed = processAdminRequest(admin);
        if (failed) admin->acknowledge(failed.get());
    } else {
        XQ_LOG(m_name, LogDefs::ERROR,
               "[" << Core::CoreErrors::BAD_OBJECT << "] \n" << text(object));
    }
    if (err)
        XQ_LOG(m_name, LogDefs::ERROR,
               "[" << Core::CoreErrors::UNHANDLED_EXCEPTION << "] \n" << err->toString());
}

void GmpActor::processMap(Core::Map* map) {
    const std::string name = nameOf(map);
    const Route* route = find(POSTED, name);
    if (!route) {
        XQ_LOG(m_name, LogDefs::ERROR, "[" << Core::CoreErrors::BAD_OBJECT << "] \n" << text(map));
        return;
    }
    const Core::StringValue key(name);
    Ref<Core::Exception> err;
    Group* group = m_memberManager ? m_memberManager->getGroup() : nullptr;
    switch (route->target) {
        case MEMBER_MANAGER:
            if (m_memberManager) err = m_memberManager->processMessage(key, map, nullptr);
            break;
        case DISCOVERY_MANAGER:
            if (m_discoveryManager) err = m_discoveryManager->processMessage(key, map, nullptr);
            break;
        case CONNECTION_MANAGER:
            if (m_connectionManager) err = m_connectionManager->processMessage(key, map, nullptr);
            break;
        case SPACE_PROCESSOR:
            if (m_spaceProcessor) err = m_spaceProcessor->processMessage(key, map, nullptr);
            break;
        case CHAIN:
            if (m_gmpTransport) err = m_gmpTransport->processChainTimeout();
            break;
        case GROUP_ATTACH:
            if (group) err = group->attachListener(map);
            break;
        case GROUP_DETACH:
            if (group) err = group->detachListener(map);
            break;
        case ACTOR_LOG:
            processLogGmp(map);
            break;
        case ACTOR_VERIFY:
            processVerifyGmp(map);
            break;
        case REMOTE_JOIN:
            break;
    }
    if (err)
        XQ_LOG(m_name, LogDefs::ERROR,
               "[" << Core::CoreErrors::UNHANDLED_EXCEPTION << "] \n" << err->toString());
}

Ref<Core::Exception> GmpActor::processMetaspaceRequest(MetaspaceRequest* request) {
    const Core::StringValue name = request->getName();
    const std::string n = name.str();
    if (n == "metaspace.join" || n == "metaspace.leave" || n == "metaspace.suspend" ||
        n == "metaspace.resume" || n == "metaspace.cluster_msg") {
        if (m_memberManager) return m_memberManager->processMetaspaceRequest(request);
    } else if (n == "gmp.metaspace.authentication") {
        if (m_memberManager) m_memberManager->processRemoteAuthentication(request);
        return nullptr;
    }
    Ref<Core::Exception> err = XQ_ERROR(GmpErrors::UNEXPECTED_MSG, "name=" + name);
    request->setResponseIfEmpty(err.get());
    request->give();
    return nullptr;
}

Ref<Core::Exception> GmpActor::processAdminRequest(AdminRequest* request) {
    const Core::StringValue name = request->getName();
    Core::Map* map = request->getRequest();
    const Value* depthValue = map ? map->getValue(Value("depth")) : nullptr;
    const int32_t depth = depthValue && !depthValue->isNone() ? depthValue->getInt32() : 0;
    if (name == Core::StringValue(AdminRequest::ADMIN_ACTOR_COMMAND)) {
        std::ostringstream out;
        streamOut(out, static_cast<Core::Format>(1), depth < 0 ? 0 : depth);
        Ref<Core::String> answer(new Core::String(out.str().c_str()));
        request->acknowledge(answer.get());
        return nullptr;
    }
    if (name == Core::StringValue(AdminRequest::ADMIN_VERIFY_COMMAND) ||
        name == Core::StringValue(AdminRequest::ADMIN_LOG_COMMAND)) {
        std::ostringstream out;
        if (name == Core::StringValue(AdminRequest::ADMIN_VERIFY_COMMAND))
            processVerifyGmpToStream(out);
        else
            processLogGmpToStream(map, out, depth < 0 ? 0 : depth);
        Ref<Core::String> answer(new Core::String(out.str().c_str()));
        request->acknowledge(answer.get());
        return nullptr;
    }
    Ref<Core::Exception> err = XQ_ERROR(GmpErrors::UNEXPECTED_MSG, "name=" + name);
    request->acknowledge(err.get());
    return nullptr;
}

Ref<Core::Exception> GmpActor::processReceiveEvent(Core::ReceiveEvent* event) {
    if (!event) {
        Core::assertionReport(XQ_FILE, __LINE__, __func__, "receiveEvent != __null", false, 0);
        return nullptr;
    }
    Core::Connection* connection = event->getConnection().get();
    Core::Object* object = event->getBody().getObject();
    if (auto* uc = dynamic_cast<Core::UcConnection*>(connection)) {
        Ref<Core::Exception> err = processUcObject(object, uc);
        if (err) return XQ_TRACE(err);
        return nullptr;
    }
    if (auto* mc = dynamic_cast<Core::McConnection*>(connection)) {
        Ref<Core::Exception> err = processMcObject(object, mc);
        if (err) return XQ_TRACE(err);
        return nullptr;
    }
    return XQ_ERROR(GmpErrors::BAD_CONNECTION, Core::StringValue(text(connection)));
}

Ref<Core::Exception> GmpActor::processGmpMsg(GmpMsg* msg, Core::UcConnection* connection) {
    if (!m_gmpTransport) return nullptr;
    // A chained message is taken only from a connection bound to a member.
    if (connection && !dynamic_cast<Member*>(connection->getContext().get())) return nullptr;
    if (connection && !isAdmitted(connection)) {
        XQ_LOG(m_name, LogDefs::WARNING, "dropping a chained message from a connection without an admitted member");
        return nullptr;
    }
    // The chain may drop the message from its outbox while it is handled.
    Ref<GmpMsg> keep = Ref<GmpMsg>::share(msg);
    bool consumed = false;
    Ref<Core::Exception> err = m_gmpTransport->receiveMsg(consumed, msg);
    if (err) return XQ_TRACE(err);
    if (consumed) return nullptr;
    Core::Map* payload = dynamic_cast<Core::Map*>(msg->getPayload().getObject());
    if (!payload) return nullptr;
    const std::string name = nameOf(payload);
    const Route* route = find(UNICAST, name);
    if (!route) return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, Core::StringValue(text(payload)));
    const Core::StringValue key(name);
    if (route->target == MEMBER_MANAGER && m_memberManager)
        err = m_memberManager->processMessage(key, payload, connection);
    else if (route->target == SPACE_PROCESSOR && m_spaceProcessor)
        err = m_spaceProcessor->processMessage(key, payload, connection);
    if (err) return XQ_TRACE(err);
    return nullptr;
}

Ref<Core::Exception> GmpActor::processUcObject(Core::Object* object, Core::UcConnection* connection) {
    if (auto* chained = dynamic_cast<GmpMsg*>(object)) {
        Ref<Core::Exception> err = processGmpMsg(chained, connection);
        if (err) return XQ_TRACE(err);
        return nullptr;
    }
    Core::Map* map = dynamic_cast<Core::Map*>(object);
    if (!map) return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, Core::StringValue(text(object)));
    const std::string name = nameOf(map);
    const Route* route = find(UNICAST, name);
    if (!route) return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, Core::StringValue(text(map)));
    if (route->target != REMOTE_JOIN && !isAdmitted(connection) && !isPreAdmission(name)) {
        XQ_LOG(m_name, LogDefs::WARNING,
               "dropping " << name << " from a connection without an admitted member");
        return nullptr;
    }
    const Core::StringValue key(name);
    Ref<Core::Exception> err;
    switch (route->target) {
        case MEMBER_MANAGER:
            if (m_memberManager) err = m_memberManager->processMessage(key, map, connection);
            break;
        case DISCOVERY_MANAGER:
            if (m_discoveryManager) err = m_discoveryManager->processMessage(key, map, connection);
            break;
        case SPACE_PROCESSOR:
            if (m_spaceProcessor) err = m_spaceProcessor->processMessage(key, map, connection);
            break;
        case REMOTE_JOIN:
            err = answerRemoteJoin(map, connection);
            break;
        default:
            break;
    }
    if (err) return XQ_TRACE(err);
    return nullptr;
}

bool GmpActor::isAdmitted(Core::UcConnection* connection) const {
    Group* group = m_memberManager ? m_memberManager->getGroup() : nullptr;
    LocalMember* local = group ? group->getLocalMember() : nullptr;
    const bool secured = (local && local->isController()) || (connection && connection->isSecure());
    if (!secured || !connection) return true;
    Ref<Core::Object> context = connection->getContext();
    RemoteMember* member = dynamic_cast<RemoteMember*>(context.get());
    if (!member || !member->isPeerAuthenticated() || !member->getDescriptor()) return false;
    return group->getApprovedMember(member->getDescriptor()->getMemberId()) == member;
}

Ref<Core::Exception> GmpActor::answerRemoteJoin(Core::Map* map, Core::UcConnection* connection) {
    Ref<Core::Exception> refusal =
        XQ_ERROR(GmpErrors::BAD_CONNECTION, "listen URL can only be used for unicast discovery");
    map->insert(Value("exception"), Value(refusal));
    if (connection) connection->sendMsg(Value(""), Value(map));
    return nullptr;
}

Ref<Core::Exception> GmpActor::processMcObject(Core::Object* object, Core::McConnection*) {
    Group* group = m_memberManager ? m_memberManager->getGroup() : nullptr;
    if (!group || group->getMulticastDiscovery() != 1) {
        XQ_LOG(m_name, LogDefs::FINEST, "Discarding Multicast messages as GMP is unicast");
        return nullptr;
    }
    Core::Map* map = dynamic_cast<Core::Map*>(object);
    if (!map) return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, Core::StringValue(text(object)));
    const std::string name = nameOf(map);
    const Route* route = find(MULTICAST, name);
    if (!route) return XQ_ERROR(Core::CoreErrors::BAD_OBJECT, Core::StringValue(text(map)));
    const Core::StringValue key(name);
    Ref<Core::Exception> err;
    if (route->target == MEMBER_MANAGER && m_memberManager)
        err = m_memberManager->processMessage(key, map, nullptr);
    else if (route->target == DISCOVERY_MANAGER && m_discoveryManager)
        err = m_discoveryManager->processMessage(key, map, nullptr);
    if (err) return XQ_TRACE(err);
    return nullptr;
}

// ---------------------------------------------------------------- state dumps

namespace {

Core::StringValue textOf(Core::Map* map, const char* key) {
    const Value* v = map ? map->getValue(Value(key)) : nullptr;
    return v && v->getString() ? Core::StringValue(v->getString()->c_str()) : Core::StringValue();
}

std::vector<SpaceGroup*> spaceGroupsOf(SpaceProcessor* processor) {
    std::vector<SpaceGroup*> groups;
    Core::TreeMap* map = processor ? dynamic_cast<Core::TreeMap*>(processor->getSpaceGroups()) : nullptr;
    if (!map) return groups;
    const Core::TreeMap::Container& c = map->getContainer();
    for (auto it = c.begin(); it != c.end(); ++it)
        if (SpaceGroup* g = dynamic_cast<SpaceGroup*>(it.value().getObject())) groups.push_back(g);
    return groups;
}

}  // namespace

void GmpActor::processVerifyGmpToStream(std::ostream& out) const {
    Group* group = m_memberManager ? m_memberManager->getGroup() : nullptr;
    std::map<std::string, uint32_t> roles;
    if (group) {
        for (Core::CollectionIter it = group->getMembers()->begin(); !it.isEnd(); ++it)
            if (auto* md = dynamic_cast<MemberDescriptor*>(it->getObject()))
                ++roles[MemberDescriptor::getRoleAsString(md->getRole())];
    }
    out << "Metaspace Layer\n";
    for (const auto& r : roles) out << "  - " << r.first << "\t" << r.second << "\n";
    out << "Space Layer\n";
    std::map<std::string, std::vector<SpaceGroup*>> bySeederState;
    for (SpaceGroup* g : spaceGroupsOf(group ? group->getSpaceProcessor() : nullptr))
        bySeederState[SpaceGroup::getSeederStateAsStr(g->getSeederState())].push_back(g);
    for (const auto& section : bySeederState) {
        out << ":: " << section.first << "\n";
        for (SpaceGroup* g : section.second) {
            std::map<std::string, uint32_t> peers;
            const Core::TreeSet* list = g->getSpaceMemberList();
            for (Core::CollectionConstIter it = list->begin(); !it.isEnd(); ++it)
                if (auto* smd = dynamic_cast<SpaceMemberDescriptor*>(it->getObject()))
                    ++peers[SpaceMemberDescriptor::getPeerStateAsString(smd->getPeerState())];
            out << "  - " << g->getSpaceName() << (g->isPreparing() ? ",preparing" : "") << ","
                << SpaceGroup::getSeederStateAsStr(g->getSeederState()) << "\n";
            for (const auto& p : peers) out << "    - " << p.first << "\t" << p.second << "\n";
        }
    }
}

void GmpActor::processVerifyGmp(Core::Map* request) {
    const Core::StringValue module = textOf(request, "module_name");
    std::ostringstream text;
    processVerifyGmpToStream(text);
    XQ_LOG(module, LogDefs::INFO, text.str());
}

void GmpActor::processLogGmpToStream(Core::Map* request, std::ostream& out, int depth) const {
    const std::string component = textOf(request, "component").str();
    Group* group = m_memberManager ? m_memberManager->getGroup() : nullptr;
    const std::vector<SpaceGroup*> spaces = spaceGroupsOf(group ? group->getSpaceProcessor() : nullptr);
    auto writeGroupAndConnections = [&] {
        if (group) group->streamOut(out, Core::FORMAT_COMPACT, depth + 1);
        out << "\n";
        ConnectionManager* connections = group ? group->getConnectionManager() : nullptr;
        if (connections) {
            connections->streamOut(out, Core::FORMAT_COMPACT, depth + 1);
        } else {
            Core::writeIndent(out, depth + 1);
            out << "<ConnectionManager/>";
        }
        out << "\n";
    };
    out << "\n<Gmp>\n";
    if (component == "*") {
        out << "\t<Spaces>\n";
        for (SpaceGroup* g : spaces) {
            g->streamOut(out, Core::FORMAT_COMPACT, depth + 2);
            out << "\n";
        }
        out << "\t</Spaces>\n";
        writeGroupAndConnections();
    } else if (component == "$gmp") {
        writeGroupAndConnections();
    } else {
        SpaceGroup* found = nullptr;
        for (SpaceGroup* g : spaces)
            if (g->getSpaceName().str() == component) {
                found = g;
                break;
            }
        if (found) {
            found->streamOut(out, Core::FORMAT_COMPACT, depth + 1);
            out << "\n";
        } else {
            out << "\t<Space/>\n";
        }
    }
    GmpTransport* chain = group ? group->getGmpTransport() : nullptr;
    if (chain)
        chain->streamOut(out, Core::FORMAT_COMPACT, depth + 1);
    else
        out << "\t<GmpTransport/>\n";
    out << "\t<MemberManager>\n"
        << "\t\t<state> " << (m_memberManager ? MemberManager::getStateAsString(m_memberManager->getState()) : "")
        << " </state>\n"
        << "\t</MemberManager>\n";
    LocalMember* local = m_memberManager ? m_memberManager->getLocalMember() : nullptr;
    if (local)
        local->streamOut(out, Core::FORMAT_COMPACT, depth + 1);
    else
        out << "\t<LocalMember/>\n";
    out << "\n</Gmp>";
}

void GmpActor::processLogGmp(Core::Map* request) {
    const Core::StringValue module = textOf(request, "module_name");
    std::ostringstream text;
    processLogGmpToStream(request, text, 0);
    XQ_LOG(module, LogDefs::INFO, text.str());
}
