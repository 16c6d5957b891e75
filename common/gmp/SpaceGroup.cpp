#include "common/gmp/SpaceGroup.h"

#include <ostream>
#include <sstream>

#include "common/gmp/GmpActor.h"
#include "common/gmp/GmpErrors.h"
#include "common/gmp/RemoteSpaceMember.h"
#include "common/gmp/SpaceGroupEvent.h"
#include "common/gmp/SpaceMemberEvent.h"
#include "common/gmp/SpaceProcessor.h"
#include "common/gmp/metaspace/Group.h"
#include "common/gmp/metaspace/LocalMember.h"
#include "common/gmp/metaspace/RemoteMember.h"
#include "common/space/main/LocalSpaceMember.h"
#include "core/collection/TreeSet.h"
#include "core/system/Log.h"
#include "core/system/System.h"

using Core::LogDefs;
using Core::Ref;
using Core::Value;

namespace {

const std::string DASHES(30, '-');

SpaceMemberDescriptor* spaceDescriptorOf(const Value& v) {
    return dynamic_cast<SpaceMemberDescriptor*>(v.getObject());
}

MemberDescriptor* memberDescriptorOf(Core::Map* map, const char* key) {
    const Value* v = map ? map->getValue(Value(key)) : nullptr;
    return v ? dynamic_cast<MemberDescriptor*>(v->getObject()) : nullptr;
}

bool isSeederState(SpaceMemberDescriptor::PeerState s) {
    return s == SpaceMemberDescriptor::leech_to_seeder_state || s == SpaceMemberDescriptor::seeder_state ||
           s == SpaceMemberDescriptor::seeder_to_leech_state;
}

// Seeders and leeches take part in a view change; other peer states never do.
bool takesPart(SpaceMember* member) {
    return member->isSeeder() ||
           member->getSpaceMemberDescriptor()->getPeerState() == SpaceMemberDescriptor::leech_state;
}

std::string dump(const Core::Object* object, Core::Format format = Core::FORMAT_EXPANDED) {
    std::ostringstream out;
    if (object) object->streamOut(out, format, 0);
    return out.str();
}

}  // namespace

SpaceMemberMap::~SpaceMemberMap() { clear(); }

SpaceGroup::SpaceGroup(const Core::StringValue& gmpName, const Core::StringValue&,
                       const Core::StringValue& spaceName, GmpActor* actor, Group* group,
                       SpaceProcessor* processor)
    : m_logName(gmpName + Core::StringValue(".") + spaceName),
      m_spaceName(spaceName),
      m_actor(actor),
      m_spaceMembers(new Core::TreeSet()),
      m_members(new SpaceMemberMap()),
      m_group(group),
      m_processor(processor),
      m_viewState(view_synched),
      m_seederState(seeder_state_none),
      m_viewNum(0),
      m_isPreparing(false),
      m_prepareView(0) {
    // Registered only with a running system: creating one here would start
    // its threads for a group object.
    if (Core::System* system = Core::System::m_instance.load())
        if (Core::SysLogger* logger = system->getSysLogger()) logger->addModule(m_logName);
}

SpaceGroup::SpaceGroup(const Core::StringValue& spaceName)
    : SpaceGroup(Core::StringValue(), Core::StringValue(), spaceName, nullptr, nullptr, nullptr) {}

SpaceGroup::~SpaceGroup() {
    m_localSpaceMember.reset();
    m_members->clear();
    m_spaceMembers->clear();
    m_pending.clear();
}

// ---------------------------------------------------------------- names

std::string SpaceGroup::getViewStateAsStr(uint32_t state) {
    switch (state) {
        case view_synched: return "view_synched";
        case view_accepting: return "view_accepting";
        case view_synching: return "view_synching";
        default: return "unknown view_state " + std::to_string(state);
    }
}

std::string SpaceGroup::getSeederStateAsStr(uint32_t state) {
    switch (state) {
        case seeder_state_none: return "seeder_state_none";
        case seeder_join: return "seeder_join";
        case seeder_leave: return "seeder_leave";
        case seeder_drop: return "seeder_drop";
        case seeder_join_drop: return "seeder_join_drop";
        case seeder_leave_drop: return "seeder_leave_drop";
        default: return "unknown seeder_state " + std::to_string(state);
    }
}

bool SpaceGroup::isSeederStateForDrop(uint32_t state) {
    return state == seeder_drop || state == seeder_join_drop || state == seeder_leave_drop;
}

std::string SpaceGroup::nameOf(MemberDescriptor* md) const {
    return md ? md->getMemberName().str() : std::string();
}

// ---------------------------------------------------------------- members

bool SpaceGroup::hasAnyNode() const {
    for (auto it = m_members->begin(); it != m_members->end(); ++it)
        if (takesPart(it.value().get())) return true;
    return false;
}

SpaceMember* SpaceGroup::getSpaceMember(const Core::MemberId& id) const {
    const Ref<SpaceMember>* found = m_members->find(id);
    return found ? found->get() : nullptr;
}

uint32_t SpaceGroup::sequenceNum() const { return m_group ? m_group->getSequenceNum() : 0; }

Core::StringValue SpaceGroup::clusterId() const {
    return m_group ? m_group->getClusterId() : Core::StringValue();
}

Ref<SpaceMemberEvent> SpaceGroup::addSpaceMember(SpaceMemberDescriptor* descriptor) {
    XQ_LOG(m_logName, LogDefs::FINEST, "addSpaceMember \n" << dump(descriptor));
    MemberDescriptor* md = descriptor ? descriptor->getMemberDescriptor() : nullptr;
    Member* member = md && m_group ? m_group->getApprovedMember(md->getMemberId()) : nullptr;
    if (!member || !member->getDescriptor()) {
        XQ_LOG(m_logName, LogDefs::FINEST, "member is not found in approved " << dump(descriptor));
        return Ref<SpaceMemberEvent>();
    }
    const Core::MemberId id = member->getDescriptor()->getMemberId();
    if (m_members->find(id)) return Ref<SpaceMemberEvent>();
    Ref<SpaceMember> created;
    if (auto* remote = dynamic_cast<RemoteMember*>(member)) {
        created = new RemoteSpaceMember(m_actor, this, remote, descriptor->getPeerState());
    } else {
        Ref<LocalSpaceMember> local(new LocalSpaceMember(m_actor, this, member, descriptor->getPeerState()));
        m_localSpaceMember = local;
        created = local;
    }
    m_spaceMembers->insert(Value(created->getSpaceMemberDescriptor()));
    m_members->insert(id, created);
    return Ref<SpaceMemberEvent>(new SpaceMemberEvent(m_spaceName, SpaceMemberEvent::add_member_event,
                                                      created.get(), m_viewNum, sequenceNum()));
}

Ref<SpaceMemberEvent> SpaceGroup::updateSpaceMember(const Core::MemberId& id,
                                                    SpaceMemberDescriptor::PeerState peer,
                                                    SpaceMemberDescriptor::AcceptState accept) {
    SpaceMember* member = getSpaceMember(id);
    if (!member) return Ref<SpaceMemberEvent>();
    SpaceMemberDescriptor* smd = member->getSpaceMemberDescriptor();
    smd->setAcceptState(accept);
    smd->setPeerState(peer);
    XQ_LOG(m_logName, LogDefs::FINEST, "updateSpaceMember \n" << dump(smd));
    return Ref<SpaceMemberEvent>(new SpaceMemberEvent(m_spaceName, SpaceMemberEvent::update_member_event,
                                                      member, m_viewNum, sequenceNum()));
}

Ref<SpaceMemberEvent> SpaceGroup::removeSpaceMember(const Core::MemberId& id) {
    Ref<SpaceMember> member = Ref<SpaceMember>::share(getSpaceMember(id));
    if (!member) return Ref<SpaceMemberEvent>();
    if (member.get() == m_localSpaceMember.get()) m_localSpaceMember.reset();
    const uint64_t before = m_spaceMembers->size();
    m_spaceMembers->erase(Value(member->getSpaceMemberDescriptor()));
    if (m_spaceMembers->size() == before) {
        // The member descriptor's ordering keys changed since it was added:
        // found by identity, so that list and map stay in step.
        for (Core::CollectionIter it = m_spaceMembers->begin(); !it.isEnd(); ++it)
            if (it->getObject() == member->getSpaceMemberDescriptor()) {
                m_spaceMembers->erase(it);
                break;
            }
    }
    m_members->erase(id);
    Ref<SpaceMemberEvent> event(new SpaceMemberEvent(m_spaceName, SpaceMemberEvent::remove_member_event,
                                                     member.get(), m_viewNum, sequenceNum()));
    if (m_members->empty() && m_processor) m_processor->onAllSpaceMembersLeft(m_spaceName);
    return event;
}

// ---------------------------------------------------------------- member lists

Ref<Core::Exception> SpaceGroup::processSpaceMemberList(Core::Map* list) {
    XQ_LOG(m_logName, LogDefs::FINEST, "processSpaceMemberList");
    const Value* setValue = list ? list->getValue(Value("space_member_list")) : nullptr;
    Core::Set* received = setValue ? dynamic_cast<Core::Set*>(setValue->getObject()) : nullptr;
    const Value* viewNum = list ? list->getValue(Value("view_num")) : nullptr;
    const Value* viewState = list ? list->getValue(Value("view_state")) : nullptr;
    const Value* seederState = list ? list->getValue(Value("seeder_state")) : nullptr;
    // A list without its parts or with states this protocol does not have
    // would leave the group half-applied: it is not applied at all.
    if (!received || !viewNum || !viewState || !seederState || viewState->getUint32() > view_synching ||
        seederState->getUint32() > seeder_leave_drop) {
        XQ_LOG(m_logName, LogDefs::WARNING, "ignoring a malformed space member list\n" << dump(list));
        return nullptr;
    }
    m_viewNum = viewNum->getUint32();
    m_viewState = static_cast<ViewState>(viewState->getUint32());
    const SeederState seeder = static_cast<SeederState>(seederState->getUint32());
    XQ_LOG(m_logName, LogDefs::FINEST,
           std::string(64, '-') << "\nview_num=" << m_viewNum << "\nm_viewState=" << getViewStateAsStr(m_viewState)
                                << "\nm_seederState=" << getSeederStateAsStr(seeder));
    if (m_viewState == view_synched) m_lastMap.reset();
    m_seederState = seeder;

    // Both sides in descriptor order; a set that came in another order is
    // sorted first. Entries that are no space member descriptor are skipped.
    Ref<Core::TreeSet> incoming = Core::ref_cast<Core::TreeSet>(Ref<Core::Object>::share(received));
    if (!incoming) {
        incoming = new Core::TreeSet();
        for (Core::CollectionIter it = received->begin(); !it.isEnd(); ++it) incoming->insert(*it);
    }
    std::vector<Ref<SpaceMemberDescriptor>> removed, updated, added;
    Core::CollectionConstIter c = static_cast<const Core::TreeSet*>(m_spaceMembers.get())->begin();
    Core::CollectionConstIter n = static_cast<const Core::TreeSet*>(incoming.get())->begin();
    auto skipForeign = [](Core::CollectionConstIter& it) {
        while (!it.isEnd()) {
            SpaceMemberDescriptor* smd = spaceDescriptorOf(*it);
            if (smd && smd->getMemberDescriptor()) return;
            ++it;
        }
    };
    skipForeign(n);
    while (!c.isEnd() || !n.isEnd()) {
        SpaceMemberDescriptor* cur = c.isEnd() ? nullptr : spaceDescriptorOf(*c);
        SpaceMemberDescriptor* inc = n.isEnd() ? nullptr : spaceDescriptorOf(*n);
        if (cur && inc) {
            const int64_t order = cur->compare(inc);
            if (order < 0) {
                removed.push_back(Ref<SpaceMemberDescriptor>::share(cur));
                ++c;
            } else if (order > 0) {
                added.push_back(Ref<SpaceMemberDescriptor>::share(inc));
                ++n;
                skipForeign(n);
            } else {
                if (inc->getPeerState() != cur->getPeerState() || inc->getAcceptState() != cur->getAcceptState())
                    updated.push_back(Ref<SpaceMemberDescriptor>::share(inc));
                ++c;
                ++n;
                skipForeign(n);
            }
        } else if (cur) {
            removed.push_back(Ref<SpaceMemberDescriptor>::share(cur));
            ++c;
        } else {
            added.push_back(Ref<SpaceMemberDescriptor>::share(inc));
            ++n;
            skipForeign(n);
        }
    }

    Ref<SpaceGroupEvent> event(new SpaceGroupEvent(this, sequenceNum(), clusterId()));
    for (const Ref<SpaceMemberDescriptor>& smd : removed)
        event->addSpaceMemberEvent(removeSpaceMember(smd->getMemberDescriptor()->getMemberId()).get());
    for (const Ref<SpaceMemberDescriptor>& smd : updated)
        event->addSpaceMemberEvent(updateSpaceMember(smd->getMemberDescriptor()->getMemberId(),
                                                     smd->getPeerState(), smd->getAcceptState())
                                       .get());
    for (const Ref<SpaceMemberDescriptor>& smd : added) event->addSpaceMemberEvent(addSpaceMember(smd.get()).get());
    XQ_RETURN_IF_ERROR(notifyListeners(event.get()));
    return nullptr;
}

Ref<Core::Exception> SpaceGroup::removeAllMembers() {
    if (m_group) m_group->setSequenceNum(m_group->getSequenceNum() + 1);
    Ref<SpaceGroupEvent> event(new SpaceGroupEvent(this, sequenceNum(), clusterId()));
    std::vector<Core::MemberId> ids;
    for (auto it = m_members->begin(); it != m_members->end(); ++it) ids.push_back(it.key());
    for (const Core::MemberId& id : ids) event->addSpaceMemberEvent(removeSpaceMember(id).get());
    XQ_RETURN_IF_ERROR(notifyListeners(event.get()));
    if (m_group) XQ_RETURN_IF_ERROR(m_group->sendGlobalMemberList(this));
    return nullptr;
}

// ---------------------------------------------------------------- listeners

Ref<SpaceGroupEvent> SpaceGroup::initialEvent() {
    Ref<SpaceGroupEvent> event(new SpaceGroupEvent(this, sequenceNum(), clusterId()));
    event->setInitial(true);
    for (auto it = m_members->begin(); it != m_members->end(); ++it)
        event->addSpaceMemberEvent(Ref<SpaceMemberEvent>(new SpaceMemberEvent(
                                       m_spaceName, SpaceMemberEvent::add_member_event, it.value().get(),
                                       m_viewNum, sequenceNum()))
                                       .get());
    return event;
}

Ref<Core::Exception> SpaceGroup::notifyListeners(SpaceGroupEvent* given) {
    const bool before = given->hadLocalMember();
    const bool now = m_localSpaceMember != nullptr;
    Ref<SpaceGroupEvent> event = Ref<SpaceGroupEvent>::share(given);
    if (now && !before) {
        // The local member has just entered: its listeners start from the
        // whole membership, not from this one change.
        m_joinMap.reset();
        event = initialEvent();
    }
    if (now || before) {
        // A handler may detach itself while it is told.
        const std::vector<Listener> listeners = m_listeners;
        for (const Listener& l : listeners) l.handler->handleObject(event.get(), l.priority);
    }
    if (m_processor) XQ_RETURN_IF_ERROR(m_processor->notifyListeners(event.get()));
    if (before && !now) m_listeners.clear();
    return nullptr;
}

void SpaceGroup::attachListener(Core::ObjectHandler* handler, int priority) {
    if (!handler) return;
    m_listeners.push_back(Listener{Ref<Core::ObjectHandler>::share(handler), priority});
}

bool SpaceGroup::listenerExists(Core::ObjectHandler* handler) const {
    for (const Listener& l : m_listeners)
        if (l.handler.get() == handler) return true;
    return false;
}

void SpaceGroup::detachListener(Core::ObjectHandler* handler) {
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
        if (it->handler.get() == handler) {
            m_listeners.erase(it);
            return;
        }
    }
}

Ref<Core::Exception> SpaceGroup::send(const Value& key, const Value& message) {
    for (auto it = m_members->begin(); it != m_members->end(); ++it)
        if (auto* remote = dynamic_cast<RemoteMember*>(it.value()->getMember())) remote->send(key, message);
    return nullptr;
}

// ---------------------------------------------------------------- kept requests

void SpaceGroup::postponeRequest(Core::Map* request) {
    MemberDescriptor* md = memberDescriptorOf(request, "member_descriptor");
    if (!md) {
        XQ_LOG(m_logName, LogDefs::WARNING, "not postponing a request without member_descriptor");
        return;
    }
    Ref<Core::Map>* kept = m_pending.find(md->getMemberId());
    if (kept)
        *kept = Ref<Core::Map>::share(request);
    else
        m_pending.insert(md->getMemberId(), Ref<Core::Map>::share(request));
    XQ_LOG(m_logName, LogDefs::FINEST, "postponed request count=" << m_pending.size());
}

void SpaceGroup::setLastMap(Core::Map* map) {
    if (m_lastMap.get() != map) m_lastMap = Ref<Core::Map>::share(map);
    XQ_LOG(m_logName, LogDefs::FINEST, "setting last map");
}

void SpaceGroup::setJoinMap(Core::Map* map) {
    if (m_joinMap.get() != map) m_joinMap = Ref<Core::Map>::share(map);
    XQ_LOG(m_logName, LogDefs::FINEST, "setting join map");
}

// ---------------------------------------------------------------- view change

void SpaceGroup::setViewState(ViewState state) {
    XQ_LOG(m_logName, LogDefs::FINEST,
           "space state: " << getViewStateAsStr(m_viewState) << " -> " << getViewStateAsStr(state));
    m_viewState = state;
}

void SpaceGroup::setAllPreparing() {
    XQ_LOG(m_logName, LogDefs::FINEST, DASHES);
    for (auto it = m_members->begin(); it != m_members->end(); ++it) {
        SpaceMember* member = it.value().get();
        if (!takesPart(member)) {
            member->setPreparing(false);
            continue;
        }
        Member* known = m_group ? m_group->getMemberById(it.key()) : nullptr;
        if ((known && !known->isActive()) || isLeaving(it.key())) {
            member->setPreparing(false);
            continue;
        }
        member->setPreparing(true);
        XQ_LOG(m_logName, LogDefs::FINEST,
               "- wait listing " << nameOf(member->getSpaceMemberDescriptor()->getMemberDescriptor()));
    }
    XQ_LOG(m_logName, LogDefs::FINEST, DASHES);
}

bool SpaceGroup::isLeaving(const Core::MemberId& id) const {
    const Ref<Core::Map>* pending = m_pending.find(id);
    if (!pending || !*pending) return false;
    const Value* name = (*pending)->getValue(Value("name"));
    return name && name->getString() && std::string(name->getString()->c_str()) == "gmp.space.leave_space";
}

bool SpaceGroup::isAnyPreparing() const {
    XQ_LOG(m_logName, LogDefs::FINEST, DASHES);
    bool found = false;
    for (auto it = m_members->begin(); it != m_members->end(); ++it) {
        SpaceMember* member = it.value().get();
        if (!takesPart(member) || !member->isPreparing()) continue;
        XQ_LOG(m_logName, LogDefs::FINEST,
               "- waiting for " << nameOf(member->getSpaceMemberDescriptor()->getMemberDescriptor()));
        found = true;
    }
    XQ_LOG(m_logName, LogDefs::FINEST, DASHES);
    return found;
}

Ref<SpaceGroupEvent> SpaceGroup::newEvent() {
    if (m_group) m_group->setSequenceNum(m_group->getSequenceNum() + 1);
    return Ref<SpaceGroupEvent>(new SpaceGroupEvent(this, sequenceNum(), clusterId()));
}

Ref<Core::Exception> SpaceGroup::publish(SpaceGroupEvent* event) {
    XQ_RETURN_IF_ERROR(notifyListeners(event));
    if (m_group) XQ_RETURN_IF_ERROR(m_group->sendGlobalMemberList(this));
    return nullptr;
}

Ref<Core::Exception> SpaceGroup::checkCompletion() {
    if (m_viewState == view_accepting) XQ_RETURN_IF_ERROR(postAccept());
    else if (m_viewState == view_synching) XQ_RETURN_IF_ERROR(postSync());
    return nullptr;
}

Ref<Core::Exception> SpaceGroup::checkPeerRoleRequest(int32_t peerState) {
    // Members ask only to become a seeder or a leech; any other state would
    // start a change that no member asked for.
    if (peerState == SpaceMemberDescriptor::leech_to_seeder_state ||
        peerState == SpaceMemberDescriptor::seeder_to_leech_state)
        return nullptr;
    return XQ_ERROR(GmpErrors::BAD_ACTION, Core::StringValue("peer_state=" + std::to_string(peerState)));
}

Ref<Core::Exception> SpaceGroup::processPreparePeerRole(MemberDescriptor* member,
                                                        SpaceMemberDescriptor::PeerState peerState) {
    XQ_RETURN_IF_ERROR(checkPeerRoleRequest(peerState));
    if (m_isPreparing) {
        XQ_LOG(m_logName, LogDefs::FINEST, "already preparing, ignoring prepare request");
        return nullptr;
    }
    if (m_seederState != seeder_state_none) {
        XQ_LOG(m_logName, LogDefs::FINEST, "seeder join/leech in progress, ignoring prepare request");
        return nullptr;
    }
    SpaceMember* target = member ? getSpaceMember(member->getMemberId()) : nullptr;
    if (!target) return XQ_ERROR(GmpErrors::MEMBER_NOT_FOUND, Core::StringValue("member=" + nameOf(member)));
    XQ_LOG(m_logName, LogDefs::FINER,
           "processPeerRole from " << nameOf(member) << " to be "
                                   << SpaceMemberDescriptor::getPeerStateAsString(peerState));
    if (peerState == SpaceMemberDescriptor::leech_to_seeder_state && target->isSeeder()) {
        XQ_LOG(m_logName, LogDefs::FINER, "already seeder, ignoring leech_to_seeder request");
        return nullptr;
    }
    if (peerState == SpaceMemberDescriptor::seeder_to_leech_state &&
        target->getSpaceMemberDescriptor()->getPeerState() == SpaceMemberDescriptor::leech_state) {
        XQ_LOG(m_logName, LogDefs::FINER, "already leech, ignoring seeder_to_leech request");
        return nullptr;
    }
    ++m_viewNum;
    m_isPreparing = true;
    setViewState(view_accepting);
    setAllPreparing();
    m_prepareView = m_viewNum;
    m_seederState = peerState == SpaceMemberDescriptor::leech_to_seeder_state ? seeder_join : seeder_leave;
    XQ_LOG(m_logName, LogDefs::FINER,
           "preparing for role " << SpaceMemberDescriptor::getPeerStateAsString(peerState));
    Ref<SpaceGroupEvent> event = newEvent();
    event->addSpaceMemberEvent(
        updateSpaceMember(member->getMemberId(), peerState, SpaceMemberDescriptor::preparing).get());
    XQ_RETURN_IF_ERROR(publish(event.get()));
    // A change that awaits nobody (every seeder and leech inactive) would
    // otherwise wait for the next drop or change of manager.
    XQ_RETURN_IF_ERROR(checkCompletion());
    return nullptr;
}

bool SpaceGroup::stopAwaiting(MemberDescriptor* member, const char* what) {
    SpaceMember* found = member ? getSpaceMember(member->getMemberId()) : nullptr;
    if (!found) {
        XQ_LOG(m_logName, LogDefs::FINEST, "Member Not Found member_descriptor=\n" << dump(member));
        return false;
    }
    found->setPreparing(false);
    XQ_LOG(m_logName, LogDefs::FINER, what << " from " << nameOf(member) << ", view=" << m_viewNum);
    return true;
}

Ref<Core::Exception> SpaceGroup::processMemberViewAccepted(MemberDescriptor* member) {
    if (stopAwaiting(member, "processViewAccepted")) XQ_RETURN_IF_ERROR(postAccept());
    return nullptr;
}

Ref<Core::Exception> SpaceGroup::processMemberViewSynched(MemberDescriptor* member) {
    if (stopAwaiting(member, "processViewSynced")) XQ_RETURN_IF_ERROR(postSync());
    return nullptr;
}

Ref<Core::Exception> SpaceGroup::postAccept() {
    if (isAnyPreparing()) {
        XQ_LOG(m_logName, LogDefs::FINER, "still waiting for members to send view accept");
        return nullptr;
    }
    XQ_LOG(m_logName, LogDefs::FINER, "!- all accepted view for " << m_viewNum);
    setViewState(view_synching);
    m_isPreparing = true;
    m_prepareView = m_viewNum;
    setAllPreparing();
    Ref<SpaceGroupEvent> event = newEvent();
    std::vector<Core::MemberId> changing;
    for (auto it = m_members->begin(); it != m_members->end(); ++it) {
        SpaceMemberDescriptor* smd = it.value()->getSpaceMemberDescriptor();
        const SpaceMemberDescriptor::PeerState peer = smd->getPeerState();
        if (smd->getAcceptState() == SpaceMemberDescriptor::preparing &&
            (peer == SpaceMemberDescriptor::seeder_to_drop_state ||
             peer == SpaceMemberDescriptor::seeder_to_leech_state ||
             peer == SpaceMemberDescriptor::leech_to_seeder_state))
            changing.push_back(it.key());
    }
    for (const Core::MemberId& id : changing) {
        SpaceMember* member = getSpaceMember(id);
        event->addSpaceMemberEvent(updateSpaceMember(id, member->getSpaceMemberDescriptor()->getPeerState(),
                                                     SpaceMemberDescriptor::accepted)
                                       .get());
    }
    XQ_RETURN_IF_ERROR(publish(event.get()));
    if (!isAnyPreparing()) {
        XQ_LOG(m_logName, LogDefs::FINER, "!- none is preparing postSync");
        XQ_RETURN_IF_ERROR(postSync());
    }
    return nullptr;
}

Ref<Core::Exception> SpaceGroup::postSync() {
    if (isAnyPreparing()) {
        XQ_LOG(m_logName, LogDefs::FINER, "still waiting a seeder to complete sync");
        return nullptr;
    }
    XQ_LOG(m_logName, LogDefs::FINER, "!- all synced view for " << m_viewNum);
    setViewState(view_synched);
    m_isPreparing = false;
    m_seederState = seeder_state_none;
    Ref<SpaceGroupEvent> event = newEvent();
    std::vector<Core::MemberId> ids;
    for (auto it = m_members->begin(); it != m_members->end(); ++it) ids.push_back(it.key());
    for (const Core::MemberId& id : ids) {
        SpaceMember* member = getSpaceMember(id);
        switch (member->getSpaceMemberDescriptor()->getPeerState()) {
            case SpaceMemberDescriptor::seeder_to_leech_state:
                event->addSpaceMemberEvent(
                    updateSpaceMember(id, SpaceMemberDescriptor::leech_state, SpaceMemberDescriptor::accepted).get());
                break;
            case SpaceMemberDescriptor::leech_to_seeder_state:
                event->addSpaceMemberEvent(
                    updateSpaceMember(id, SpaceMemberDescriptor::seeder_state, SpaceMemberDescriptor::accepted).get());
                break;
            case SpaceMemberDescriptor::seeder_to_drop_state:
                event->addSpaceMemberEvent(removeSpaceMember(id).get());
                break;
            default:
                break;
        }
    }
    XQ_RETURN_IF_ERROR(publish(event.get()));
    XQ_RETURN_IF_ERROR(onViewSynced());
    if (m_group) XQ_RETURN_IF_ERROR(m_group->revisitMML());
    return nullptr;
}

Ref<Core::Exception> SpaceGroup::onViewSynced() {
    m_lastMap.reset();
    XQ_LOG(m_logName, LogDefs::FINEST, "retrying pending reqs");
    if (m_viewState != view_synched) return nullptr;
    XQ_LOG(m_logName, LogDefs::FINEST, "retrying leech reqs count=" << m_pending.size());
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (!m_actor) return XQ_ERROR(GmpErrors::BAD_STATE, "no membership actor to replay requests to");
        XQ_RETURN_IF_ERROR(m_actor->handleObject(it.value().get(), 1));
    }
    m_joinMap.reset();
    m_pending.clear();
    return nullptr;
}

Ref<Core::Exception> SpaceGroup::processJoin(Core::Map* request, MemberDescriptor* member) {
    XQ_LOG(m_logName, LogDefs::FINER, "processJoin from " << nameOf(member));
    if (m_viewState == view_accepting) {
        XQ_LOG(m_logName, LogDefs::FINER, "postponing leech join, view_state=" << getViewStateAsStr(m_viewState));
        postponeRequest(request);
        return nullptr;
    }
    if (!member || !m_group || !m_group->getApprovedMember(member->getMemberId()) ||
        getSpaceMember(member->getMemberId()))
        return nullptr;
    Ref<SpaceMemberDescriptor> smd(new SpaceMemberDescriptor(m_spaceName, member, SpaceMemberDescriptor::leech_state));
    Ref<SpaceGroupEvent> event = newEvent();
    event->addSpaceMemberEvent(addSpaceMember(smd.get()).get());
    XQ_RETURN_IF_ERROR(publish(event.get()));
    XQ_LOG(m_logName, LogDefs::FINER, "accepted leech join, view_state=" << getViewStateAsStr(m_viewState));
    return nullptr;
}

Ref<Core::Exception> SpaceGroup::processLeave(Core::Map* request, MemberDescriptor* member) {
    XQ_LOG(m_logName, LogDefs::FINER, "processLeave from " << nameOf(member));
    if (m_viewState == view_accepting) {
        XQ_LOG(m_logName, LogDefs::FINER, "postponing leech leave, view_state=" << getViewStateAsStr(m_viewState));
        postponeRequest(request);
        // A member on its way out is not waited for: the change would stall
        // on an answer that may never come.
        SpaceMember* leaving = member ? getSpaceMember(member->getMemberId()) : nullptr;
        if (leaving && leaving->isPreparing() && isLeaving(member->getMemberId())) {
            leaving->setPreparing(false);
            XQ_LOG(m_logName, LogDefs::FINER, "not waiting for leaving member " << nameOf(member));
            XQ_RETURN_IF_ERROR(checkCompletion());
        }
        return nullptr;
    }
    if (!member || !getSpaceMember(member->getMemberId())) return nullptr;
    Ref<SpaceGroupEvent> event = newEvent();
    event->addSpaceMemberEvent(removeSpaceMember(member->getMemberId()).get());
    XQ_RETURN_IF_ERROR(publish(event.get()));
    XQ_LOG(m_logName, LogDefs::FINER, "accepted leech leave, view_state=" << getViewStateAsStr(m_viewState));
    // The member that left may have been the last one awaited.
    XQ_RETURN_IF_ERROR(checkCompletion());
    return nullptr;
}

Ref<Core::Exception> SpaceGroup::handleDrops(Core::Vector* dropped) {
    Ref<Core::Vector> none;
    if (!dropped) {
        none = new Core::Vector();
        dropped = none.get();
    }
    Ref<SpaceGroupEvent> event = newEvent();
    for (Core::CollectionIter it = dropped->begin(); !it.isEnd(); ++it) {
        MemberDescriptor* md = dynamic_cast<MemberDescriptor*>(it->getObject());
        SpaceMember* member = md ? getSpaceMember(md->getMemberId()) : nullptr;
        if (!member) continue;
        const SpaceMemberDescriptor::PeerState peer = member->getSpaceMemberDescriptor()->getPeerState();
        if (isSeederState(peer)) {
            XQ_LOG(m_logName, LogDefs::FINER, "handling drop now of " << nameOf(md));
            XQ_LOG(m_logName, LogDefs::FINER, "setting seeder to dropped " << nameOf(md));
            switch (m_seederState) {
                case seeder_join: m_seederState = seeder_join_drop; break;
                case seeder_leave: m_seederState = seeder_leave_drop; break;
                case seeder_join_drop:
                case seeder_leave_drop: break;
                default: m_seederState = seeder_drop; break;
            }
            // The member whose role was changing is gone: no join or leave
            // is left to finish.
            if (peer == SpaceMemberDescriptor::seeder_to_leech_state ||
                peer == SpaceMemberDescriptor::leech_to_seeder_state)
                m_seederState = seeder_drop;
            ++m_viewNum;
            m_isPreparing = true;
            setViewState(view_accepting);
            setAllPreparing();
            m_prepareView = m_viewNum;
            event->addSpaceMemberEvent(updateSpaceMember(md->getMemberId(), SpaceMemberDescriptor::seeder_to_drop_state,
                                                         SpaceMemberDescriptor::preparing)
                                           .get());
        } else if (peer == SpaceMemberDescriptor::leech_state) {
            XQ_LOG(m_logName, LogDefs::FINER, "handling drop now of " << nameOf(md));
            event->addSpaceMemberEvent(removeSpaceMember(md->getMemberId()).get());
        }
    }
    event->setViewNum(m_viewNum);
    event->setViewState(m_viewState);
    event->setSeederState(m_seederState);
    if (hasAnyNode()) {
        XQ_RETURN_IF_ERROR(notifyListeners(event.get()));
        if (m_group) XQ_RETURN_IF_ERROR(m_group->sendGlobalMemberList(this));
    } else {
        event->clearSpaceMemberEvents();
        XQ_LOG(m_logName, LogDefs::FINER, "no more members in space, skip drop handling");
        ++m_viewNum;
        m_isPreparing = false;
        setViewState(view_synched);
        m_seederState = seeder_state_none;
        m_prepareView = 0;
        XQ_RETURN_IF_ERROR(removeAllMembers());
    }
    XQ_RETURN_IF_ERROR(checkCompletion());
    return nullptr;
}

Ref<Core::Exception> SpaceGroup::onManagerChange() {
    switch (m_viewState) {
        case view_accepting:
            XQ_LOG(m_logName, LogDefs::FINER, "space group in accepting state " << m_spaceName);
            m_isPreparing = true;
            setAllPreparing();
            m_prepareView = m_viewNum;
            XQ_RETURN_IF_ERROR(postAccept());
            break;
        case view_synching:
            XQ_LOG(m_logName, LogDefs::FINER, "space group in syncing state " << m_spaceName << " " << m_viewNum);
            m_isPreparing = true;
            setAllPreparing();
            m_prepareView = m_viewNum;
            XQ_RETURN_IF_ERROR(postSync());
            break;
        case view_synched:
            if (isSeederStateForDrop(m_seederState)) {
                XQ_LOG(m_logName, LogDefs::FINER,
                       "space group in drop handling state " << m_spaceName << " seeder_state="
                                                              << getSeederStateAsStr(m_seederState));
                setAllPreparing();
                m_prepareView = m_viewNum;
            } else if (m_seederState == seeder_join || m_seederState == seeder_leave) {
                m_isPreparing = false;
            } else {
                XQ_LOG(m_logName, LogDefs::FINER, "space group in good state " << m_spaceName);
            }
            break;
        default:
            return XQ_ERROR(GmpErrors::BAD_ACTION,
                            Core::StringValue("unknown view state " + std::to_string(m_viewState)));
    }
    if (m_lastMap) {
        Ref<Core::Exception> err = m_actor ? m_actor->handleObject(m_lastMap.get(), 1)
                                           : XQ_ERROR(GmpErrors::BAD_STATE, "no membership actor");
        if (err) XQ_LOG(m_logName, LogDefs::FINER, "could not add last message " << err->toString());
    }
    return nullptr;
}

// ---------------------------------------------------------------- dump

void SpaceGroup::streamOut(std::ostream& out, Core::Format format, int indent) const {
    const std::string I(indent > 0 ? indent : 0, '\t');
    out << I << "<SpaceGroup>\n";
    out << I << "\t<name> " << m_spaceName << " </name>\n";
    out << I << "\t<is_preparing> " << (m_isPreparing ? "true" : "false") << " </is_preparing>\n";
    out << I << "\t<view_num> " << m_viewNum << " </view_num>\n";
    out << I << "\t<prepare_view> " << m_prepareView << " </prepare_view>\n";
    out << I << "\t<view_state> " << getViewStateAsStr(m_viewState) << " </view_state>\n";
    out << I << "\t<seeder_state> " << getSeederStateAsStr(m_seederState) << " </seeder_state>\n";
    if (!m_pending.empty()) {
        out << I << "\t<pending_joins size=" << m_pending.size() << ">\n";
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            MemberDescriptor* md = memberDescriptorOf(it.value().get(), "member_descriptor");
            out << I << "\t\t<memberid> " << (md ? md->getMemberId().toString() : Core::StringValue())
                << "</memberid>\n";
        }
        out << I << "\t</pending_joins>\n";
    }
    if (m_lastMap) {
        out << I << "\t<last_map_sent>\n";
        m_lastMap->streamOut(out, format, indent + 2);
        out << "\n" << I << "\t</last_map_sent>\n";
    }
    for (auto it = m_members->begin(); it != m_members->end(); ++it) {
        it.value()->streamOut(out, format, indent + 1);
        out << "\n";
    }
    out << I << "\t<members_size> " << m_spaceMembers->size() << " </members_size>\n" << I << "</SpaceGroup>";
}
