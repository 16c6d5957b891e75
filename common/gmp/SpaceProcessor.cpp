#include "common/gmp/SpaceProcessor.h"

#include <sstream>
#include <string>

#include "common/gmp/Gmp.h"
#include "common/gmp/GmpErrors.h"
#include "common/gmp/MemberManager.h"
#include "common/gmp/SpaceGroup.h"
#include "common/gmp/SpaceGroupEvent.h"
#include "common/gmp/SpaceMemberEvent.h"
#include "common/gmp/metaspace/Group.h"
#include "common/gmp/metaspace/LocalMember.h"
#include "common/gmp/metaspace/RemoteMember.h"
#include "common/space/main/SpaceMember.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "core/system/Log.h"

using Core::LogDefs;
using Core::Ref;
using Core::Value;

namespace {

Core::StringValue textOf(Core::Map* map, const char* key) {
    const Value* v = map ? map->getValue(Value(key)) : nullptr;
    return v && v->getString() ? Core::StringValue(v->getString()->c_str()) : Core::StringValue();
}

template <class T>
T* objectOf(Core::Map* map, const char* key) {
    const Value* v = map ? map->getValue(Value(key)) : nullptr;
    return v ? dynamic_cast<T*>(v->getObject()) : nullptr;
}

const Value* valueOf(Core::Map* map, const char* key) {
    return map ? map->getValue(Value(key)) : nullptr;
}

std::string dump(const Core::Object* object) {
    std::ostringstream out;
    if (object) object->streamOut(out, Core::FORMAT_EXPANDED, 0);
    return out.str();
}

Core::StringValue idText(Member* member) {
    return member && member->getDescriptor() ? member->getDescriptor()->getMemberId().toString()
                                             : Core::StringValue("none");
}

}  // namespace

SpaceProcessor::SpaceProcessor()
    : m_actor(nullptr),
      m_memberManager(nullptr),
      m_group(nullptr),
      m_spaceGroups(new Core::TreeMap()),
      m_managerChanges(0) {}

SpaceProcessor::~SpaceProcessor() {
    m_listeners.clear();
    m_spaceGroups->clear();
}

Ref<Core::Exception> SpaceProcessor::init(Gmp* gmp) {
    m_name = gmp->getName();
    m_metaspaceName = gmp->getMetaspaceName();
    m_actor = gmp->getGmpActor();
    m_memberManager = gmp->getMemberManager();
    m_group = m_memberManager ? m_memberManager->getGroup() : nullptr;
    return nullptr;
}

// ---------------------------------------------------------------- groups

SpaceGroup* SpaceProcessor::getSpaceGroup(const Core::StringValue& spaceName) const {
    const Value* v = m_spaceGroups->getValue(Value(static_cast<Core::Object*>(spaceName.getString())));
    return v ? dynamic_cast<SpaceGroup*>(v->getObject()) : nullptr;
}

void SpaceProcessor::addSpaceGroup(SpaceGroup* group) {
    m_spaceGroups->insert(Value(static_cast<Core::Object*>(group->getSpaceName().getString())), Value(group));
}

Ref<Core::Exception> SpaceProcessor::findOrCreate(const Core::StringValue& spaceName, SpaceGroup*& group) {
    group = getSpaceGroup(spaceName);
    if (group) return nullptr;
    // Peers name the spaces: their number is bounded.
    if (m_spaceGroups->size() >= MAX_SPACE_GROUPS)
        return XQ_ERROR(GmpErrors::GMP_ERROR, Core::StringValue("too many spaces, limit=" +
                                                                std::to_string(MAX_SPACE_GROUPS) +
                                                                ", space_name=") + spaceName);
    Ref<SpaceGroup> created(new SpaceGroup(m_name, m_metaspaceName, spaceName, m_actor, m_group, this));
    addSpaceGroup(created.get());
    group = created.get();
    return nullptr;
}

std::vector<Ref<SpaceGroup>> SpaceProcessor::groups() const {
    std::vector<Ref<SpaceGroup>> out;
    const Core::TreeMap::Container& c = m_spaceGroups->getContainer();
    for (auto it = c.begin(); it != c.end(); ++it)
        if (SpaceGroup* g = dynamic_cast<SpaceGroup*>(it.value().getObject())) out.push_back(Ref<SpaceGroup>::share(g));
    return out;
}

bool SpaceProcessor::isLocalManager() const {
    LocalMember* local = m_group ? m_group->getLocalMember() : nullptr;
    return local && local->getDescriptor() && local->getDescriptor()->getRole() == MemberDescriptor::manager;
}

bool SpaceProcessor::inState(bool allowResetting) const {
    if (!m_memberManager) return false;
    const MemberManager::State s = m_memberManager->getState();
    return s == MemberManager::joined_state || s == MemberManager::leaving_state ||
           (allowResetting && s == MemberManager::resetting);
}

Ref<Core::Exception> SpaceProcessor::forward(SpaceGroup* group, Core::Map* request, Member* manager) {
    // Recorded first: a failed send still leaves it for the next manager.
    group->setLastMap(request);
    auto* remote = dynamic_cast<RemoteMember*>(manager);
    if (!remote) return nullptr;
    XQ_RETURN_IF_ERROR(remote->send(Value(static_cast<Core::Object*>(m_name.getString())), Value(request)));
    return nullptr;
}

// ---------------------------------------------------------------- requests

Ref<Core::Exception> SpaceProcessor::processMessage(const Core::StringValue& name, Core::Map* msg,
                                                    Core::UcConnection* connection) {
    const std::string n = name.str();
    Ref<Core::Exception> err;
    const bool namesMember = n == "gmp.space.join_space" || n == "gmp.space.leave_space" ||
                             n == "gmp.space.prepare_peer_role" || n == "gmp.space.view_accepted" ||
                             n == "gmp.space.view_synced";
    if (namesMember && !isFromNamedMember(msg, connection)) {
        // One member cannot join, leave or answer in another's name. The
        // member itself sends its last request again to a new manager, so
        // a request that a third member would have passed on is not lost.
        XQ_LOG(m_name, LogDefs::WARNING,
               "ignoring " << name << " that names another member than its connection's");
        return nullptr;
    }
    if (n == "gmp.space.join_space") err = processJoinSpace(msg, connection);
    else if (n == "gmp.space.leave_space") err = processLeaveSpace(msg, connection);
    else if (n == "gmp.space.prepare_peer_role") err = processPreparePeerRole(msg, connection);
    else if (n == "gmp.space.view_accepted") err = processViewAccepted(msg, connection);
    else if (n == "gmp.space.view_synced") err = processViewSynced(msg, connection);
    else if (n == "gmp.space.attach_listener") err = processAttachListener(msg);
    else if (n == "gmp.space.detach_listener") err = processDetachListener(msg);
    else return m_pending.note(name);
    if (err) return XQ_TRACE(err);
    return nullptr;
}

bool SpaceProcessor::isFromNamedMember(Core::Map* request, Core::UcConnection* connection) const {
    if (!connection) return true;
    Member* bound = dynamic_cast<Member*>(connection->getContext().get());
    MemberDescriptor* sender = bound ? bound->getDescriptor() : nullptr;
    MemberDescriptor* named = objectOf<MemberDescriptor>(request, "member_descriptor");
    if (!sender || !named || !m_group || m_group->getMemberById(sender->getMemberId()) != bound) return false;
    return sender->getMemberId() == named->getMemberId();
}

Ref<Core::Exception> SpaceProcessor::processJoinSpace(Core::Map* request, Core::UcConnection*) {
    if (!inState(false)) return nullptr;
    SpaceGroup* group = nullptr;
    XQ_RETURN_IF_ERROR(findOrCreate(textOf(request, "space_name"), group));
    if (auto* handler = objectOf<Core::ObjectHandler>(request, "handler")) {
        group->setJoinMap(request);
        const Value* priority = valueOf(request, "priority");
        if (!group->listenerExists(handler)) group->attachListener(handler, priority ? priority->getInt32() : 0);
    }
    MemberDescriptor* md = objectOf<MemberDescriptor>(request, "member_descriptor");
    if (isLocalManager()) {
        XQ_RETURN_IF_ERROR(group->processJoin(request, md));
        return nullptr;
    }
    Member* manager = m_group ? m_group->getManager() : nullptr;
    if (!dynamic_cast<RemoteMember*>(manager)) return nullptr;
    // A handler is this process's own; it never goes to a peer.
    request->erase(Value("handler"));
    request->erase(Value("priority"));
    XQ_RETURN_IF_ERROR(forward(group, request, manager));
    return nullptr;
}

Ref<Core::Exception> SpaceProcessor::processLeaveSpace(Core::Map* request, Core::UcConnection*) {
    if (!inState(true)) return nullptr;
    const Core::StringValue spaceName = textOf(request, "space_name");
    SpaceGroup* group = getSpaceGroup(spaceName);
    if (!group) {
        XQ_LOG(m_name, LogDefs::FINEST, "space_group not found, space_name=" << spaceName);
        return nullptr;
    }
    MemberDescriptor* md = objectOf<MemberDescriptor>(request, "member_descriptor");
    if (isLocalManager()) {
        XQ_LOG(group->getLogName(), LogDefs::FINE,
               "member " << (md ? md->getMemberName() : Core::StringValue()) << " wants to leave space "
                         << spaceName);
        XQ_RETURN_IF_ERROR(group->processLeave(request, md));
        return nullptr;
    }
    XQ_RETURN_IF_ERROR(forward(group, request, m_group ? m_group->getManager() : nullptr));
    return nullptr;
}

Ref<Core::Exception> SpaceProcessor::processPreparePeerRole(Core::Map* request, Core::UcConnection*) {
    if (!inState(true)) return nullptr;
    const Core::StringValue spaceName = textOf(request, "space_name");
    SpaceGroup* group = getSpaceGroup(spaceName);
    if (!group) return XQ_ERROR(GmpErrors::SPACE_NOT_FOUND, Core::StringValue("space_name=") + spaceName);
    const Value* peer = valueOf(request, "peer_state");
    const int32_t peerState = peer ? peer->getInt32() : 0;
    // Refused where it is first seen: a bad request is never forwarded.
    XQ_RETURN_IF_ERROR(SpaceGroup::checkPeerRoleRequest(peerState));
    if (isLocalManager()) {
        XQ_RETURN_IF_ERROR(group->processPreparePeerRole(objectOf<MemberDescriptor>(request, "member_descriptor"),
                                                         static_cast<SpaceMemberDescriptor::PeerState>(peerState)));
        return nullptr;
    }
    XQ_RETURN_IF_ERROR(forward(group, request, m_group ? m_group->getManager() : nullptr));
    return nullptr;
}

bool SpaceProcessor::isCurrentAnswer(SpaceGroup* group, Core::Map* request, uint32_t phase, const char* wrongState,
                                     const char* mismatch, const char* expectedLabel) const {
    if (group->getViewState() != phase) {
        MemberDescriptor* md = objectOf<MemberDescriptor>(request, "member_descriptor");
        XQ_LOG(group->getLogName(), LogDefs::FINE,
               wrongState << SpaceGroup::getViewStateAsStr(group->getViewState()) << " memberid="
                          << (md ? md->getMemberId().toString() : Core::StringValue()));
        return false;
    }
    const Value* view = valueOf(request, "view_num");
    const uint32_t viewNum = view ? view->getUint32() : 0;
    if (!view || viewNum != group->getPrepareView()) {
        XQ_LOG(group->getLogName(), LogDefs::FINE, mismatch << viewNum << expectedLabel << group->getPrepareView());
        return false;
    }
    return true;
}

Ref<Core::Exception> SpaceProcessor::processViewAccepted(Core::Map* request, Core::UcConnection*) {
    if (!inState(true)) return nullptr;
    const Core::StringValue spaceName = textOf(request, "space_name");
    XQ_LOG(m_name, LogDefs::FINEST, "start, space_name=" << spaceName);
    SpaceGroup* group = getSpaceGroup(spaceName);
    if (!group) return XQ_ERROR(GmpErrors::SPACE_NOT_FOUND, Core::StringValue("space_name=") + spaceName);
    MemberDescriptor* md = objectOf<MemberDescriptor>(request, "member_descriptor");
    if (isLocalManager()) {
        if (isCurrentAnswer(group, request, SpaceGroup::view_accepting, "Ignoring view accepted ",
                            "view mismatch, ignoring accept OK... viewNum=", ", spaceGroup.viewNum="))
            XQ_RETURN_IF_ERROR(group->processMemberViewAccepted(md));
        return nullptr;
    }
    XQ_LOG(group->getLogName(), LogDefs::FINEST, "sending view accept to manager");
    Member* manager = m_group ? m_group->getManager() : nullptr;
    if (manager && manager == m_group->getLocalMember()) {
        XQ_LOG(m_name, LogDefs::INFO, "Local is manager!!. Ignoring view accepted");
        return nullptr;
    }
    if (!dynamic_cast<RemoteMember*>(manager)) {
        XQ_LOG(m_name, LogDefs::INFO, "No manager!!. Ignoring view accepted");
        return nullptr;
    }
    XQ_RETURN_IF_ERROR(forward(group, request, manager));
    return nullptr;
}

Ref<Core::Exception> SpaceProcessor::processViewSynced(Core::Map* request, Core::UcConnection*) {
    if (!inState(true)) return nullptr;
    const Core::StringValue spaceName = textOf(request, "space_name");
    SpaceGroup* group = getSpaceGroup(spaceName);
    if (!group) return XQ_ERROR(GmpErrors::SPACE_NOT_FOUND, Core::StringValue("space_name=") + spaceName);
    MemberDescriptor* md = objectOf<MemberDescriptor>(request, "member_descriptor");
    if (isLocalManager()) {
        if (isCurrentAnswer(group, request, SpaceGroup::view_synching, "ignoring sync ok ",
                            "view mismatch, ignoring sync OK... viewNum=", ", spaceGroup.prepareView="))
            XQ_RETURN_IF_ERROR(group->processMemberViewSynched(md));
        return nullptr;
    }
    XQ_LOG(group->getLogName(), LogDefs::FINEST, "sending synched view to manager");
    XQ_RETURN_IF_ERROR(forward(group, request, m_group ? m_group->getManager() : nullptr));
    return nullptr;
}

// ---------------------------------------------------------------- listeners

Ref<Core::Exception> SpaceProcessor::processAttachListener(Core::Map* request) {
    auto* handler = objectOf<Core::ObjectHandler>(request, "handler");
    if (!handler) {
        XQ_LOG(m_name, LogDefs::WARNING, "space listener without a handler ignored");
        return nullptr;
    }
    const Value* priority = valueOf(request, "priority");
    m_listeners.push_back(Listener{Ref<Core::ObjectHandler>::share(handler), priority ? priority->getInt32() : 0});
    const uint32_t seq = m_group ? m_group->getSequenceNum() : 0;
    const Core::StringValue cluster = m_group ? m_group->getClusterId() : Core::StringValue();
    for (const Ref<SpaceGroup>& group : groups()) {
        Ref<SpaceGroupEvent> event(new SpaceGroupEvent(group.get(), seq, cluster));
        SpaceMemberMap* members = group->getMembers();
        for (auto it = members->begin(); it != members->end(); ++it)
            event->addSpaceMemberEvent(Ref<SpaceMemberEvent>(new SpaceMemberEvent(
                                           group->getSpaceName(), SpaceMemberEvent::add_member_event,
                                           it.value().get(), group->getViewNum(), seq))
                                           .get());
        notifyListeners(event.get());
    }
    return nullptr;
}

Ref<Core::Exception> SpaceProcessor::processDetachListener(Core::Map* request) {
    Core::Object* handler = objectOf<Core::Object>(request, "handler");
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
        if (handler && static_cast<Core::Object*>(it->handler.get()) == handler) {
            m_listeners.erase(it);
            break;
        }
    }
    XQ_LOG(m_name, LogDefs::FINEST, "space_listener_count=" << m_listeners.size());
    return nullptr;
}

Ref<Core::Exception> SpaceProcessor::notifyListeners(SpaceGroupEvent* event) {
    if (!event) return nullptr;
    const std::vector<Listener> listeners = m_listeners;
    Core::Vector* events = event->getSpaceMemberEvents();
    for (const Listener& l : listeners)
        for (Core::CollectionIter it = events->begin(); !it.isEnd(); ++it)
            l.handler->handleObject(it->getObject(), l.priority);
    return nullptr;
}

// ---------------------------------------------------------------- member lists

Ref<Core::Exception> SpaceProcessor::processSpaceMemberLists(Core::Map* lists) {
    if (!lists) return nullptr;
    for (Core::MapIter it = lists->begin(); !it.isEnd(); ++it) {
        Core::Map* list = it.value() ? dynamic_cast<Core::Map*>(it.value()->getObject()) : nullptr;
        if (!list) continue;
        XQ_RETURN_IF_ERROR(processSpaceMemberList(list));
    }
    return nullptr;
}

Ref<Core::Exception> SpaceProcessor::processSpaceMemberList(Core::Map* list) {
    const Core::StringValue name = textOf(list, "name");
    XQ_LOG(m_name, LogDefs::FINEST, "start, space_name=" << name);
    if (m_memberManager && m_memberManager->getState() == MemberManager::initial_state) return nullptr;
    SpaceGroup* group = nullptr;
    XQ_RETURN_IF_ERROR(findOrCreate(name, group));
    XQ_RETURN_IF_ERROR(group->processSpaceMemberList(list));
    return nullptr;
}

// ---------------------------------------------------------------- membership events

void SpaceProcessor::updateMemberConnection(MemberDescriptor* member) {
    if (!member) return;
    const uint32_t seq = m_group ? m_group->getSequenceNum() : 0;
    const Core::StringValue cluster = m_group ? m_group->getClusterId() : Core::StringValue();
    for (const Ref<SpaceGroup>& group : groups()) {
        SpaceMember* sm = group->getSpaceMember(member->getMemberId());
        if (!sm) continue;
        Ref<SpaceGroupEvent> event(new SpaceGroupEvent(group.get(), seq, cluster));
        event->addSpaceMemberEvent(Ref<SpaceMemberEvent>(new SpaceMemberEvent(
                                       group->getSpaceName(), SpaceMemberEvent::update_connection_event, sm,
                                       group->getViewNum(), seq))
                                       .get());
        group->notifyListeners(event.get());
    }
}

Ref<Core::Exception> SpaceProcessor::revisitSMLs() {
    Ref<Core::Vector> lost(new Core::Vector());
    if (m_group) {
        MemberMap* approved = m_group->getApproved();
        for (auto it = approved->begin(); it != approved->end(); ++it) {
            auto* remote = dynamic_cast<RemoteMember*>(it.value().get());
            if (remote && (remote->getState() == RemoteMember::disconnected_state ||
                           remote->getState() == RemoteMember::suspended_lost_state))
                lost->insert(Value(remote->getDescriptor()));
        }
    }
    for (const Ref<SpaceGroup>& group : groups()) XQ_RETURN_IF_ERROR(group->handleDrops(lost.get()));
    return nullptr;
}

void SpaceProcessor::onManagerChange(Member* previous, Member* manager) {
    ++m_managerChanges;
    XQ_LOG(m_name, LogDefs::FINE, "manager changed to " << idText(manager) << " old_manager=" << idText(previous));
    LocalMember* local = m_memberManager ? m_memberManager->getLocalMember() : nullptr;
    if (!manager || manager != local) {
        sendLastMaps(manager);
        return;
    }
    XQ_LOG(m_name, LogDefs::FINE, "local is new manager");
    for (const Ref<SpaceGroup>& group : groups()) {
        Ref<Core::Exception> err = group->onManagerChange();
        if (err) XQ_LOG(m_name, LogDefs::ERROR, "[" << "unhandled_error" << "] " << err->toString());
    }
}

void SpaceProcessor::sendLastMaps(Member* manager) {
    auto* remote = dynamic_cast<RemoteMember*>(manager);
    if (!remote) return;
    const Value key(static_cast<Core::Object*>(m_name.getString()));
    for (const Ref<SpaceGroup>& group : groups()) {
        Core::Map* last = group->getLastMap();
        if (!last) continue;
        XQ_LOG(m_name, LogDefs::FINE, "sending last map \n" << dump(last));
        Ref<Core::Exception> err = remote->send(key, Value(last));
        if (err) XQ_LOG(m_name, LogDefs::FINEST, "could not send last map to new manager " << err->toString());
    }
}

bool SpaceProcessor::isMemberOfAnySpace(MemberDescriptor* md) const {
    if (!md) return false;
    // The space member list holds exactly the members of the member map.
    for (const Ref<SpaceGroup>& group : groups()) {
        const Core::TreeSet& members = *group->getSpaceMemberList();
        for (Core::CollectionConstIter m = members.begin(); !m.isEnd(); ++m) {
            auto* smd = dynamic_cast<SpaceMemberDescriptor*>(m->getObject());
            if (!smd || !smd->getMemberDescriptor()) continue;
            if (smd->getMemberDescriptor()->getMemberId() != md->getMemberId()) continue;
            switch (smd->getPeerState()) {
                case SpaceMemberDescriptor::leech_state:
                case SpaceMemberDescriptor::leech_to_seeder_state:
                case SpaceMemberDescriptor::seeder_state:
                case SpaceMemberDescriptor::seeder_to_leech_state:
                    return true;
                default:
                    break;
            }
        }
    }
    return false;
}

void SpaceProcessor::leavingMetaspace() {
    for (const Ref<SpaceGroup>& group : groups()) group->clearListeners();
    m_spaceGroups->clear();
}

void SpaceProcessor::onMetaspaceLeave(const Core::StringValue& memberId) {
    // A member that leaves the metaspace while it still holds a place in a
    // space (its space stopped without leaving it) would stay there for
    // good, and every request routed to it would wait on a member that is
    // gone. It is dropped from each such space as a lost member is, so the
    // others take over its share.
    for (const Ref<SpaceGroup>& group : groups()) {
        SpaceMemberMap* members = group->getMembers();
        MemberDescriptor* leaver = nullptr;
        for (auto it = members->begin(); it != members->end() && !leaver; ++it) {
            MemberDescriptor* md = it.value()->getSpaceMemberDescriptor()->getMemberDescriptor();
            if (md && md->getMemberId().toString() == memberId) leaver = md;
        }
        if (!leaver) continue;
        XQ_LOG(m_name, LogDefs::FINE,
               "dropping " << leaver->getMemberName() << " from space " << group->getSpaceName() << ": it left the metaspace");
        Ref<Core::Vector> dropped(new Core::Vector());
        dropped->insert(Value(leaver));
        if (Ref<Core::Exception> err = group->handleDrops(dropped.get()))
            XQ_LOG(m_name, LogDefs::WARNING, "could not drop a leaving member from a space " << err->toString());
    }
}

void SpaceProcessor::onAllSpaceMembersLeft(const Core::StringValue& spaceName) {
    if (m_memberManager) m_memberManager->onSpaceMembersLeft(spaceName);
}
