#include "common/gmp/metaspace/Group.h"

#include <ostream>
#include <sstream>
#include <string>

#include "common/gmp/ConnectionManager.h"
#include "common/gmp/DiscoveryManager.h"
#include "common/gmp/Gmp.h"
#include "common/gmp/GmpActor.h"
#include "common/gmp/GmpDefaults.h"
#include "common/gmp/GmpMessageFactory.h"
#include "common/gmp/MemberManager.h"
#include "common/gmp/SpaceProcessor.h"
#include "common/gmp/metaspace/LocalMember.h"
#include "common/gmp/metaspace/RemoteMember.h"
#include "common/gmp/transport/GmpTransport.h"
#include "core/lang/CoreErrors.h"
#include "core/system/Log.h"

using Core::LogDefs;
using Core::Ref;
using Core::Value;

namespace {

RemoteMember* asRemote(Member* member) { return dynamic_cast<RemoteMember*>(member); }

MemberDescriptor* descriptorOf(const Value& value) {
    return dynamic_cast<MemberDescriptor*>(value.getObject());
}

std::string dump(const Core::Object* object) {
    std::ostringstream out;
    if (object) object->streamOut(out, Core::FORMAT_EXPANDED, 0);
    return out.str();
}

// The descriptors of a set, in its order.
Core::TVector<Ref<MemberDescriptor>> descriptors(Core::Set* set) {
    Core::TVector<Ref<MemberDescriptor>> out;
    if (!set) return out;
    for (Core::CollectionIter it = set->begin(); !it.isEnd(); ++it)
        if (MemberDescriptor* md = descriptorOf(*it))
            out.push_back(Ref<MemberDescriptor>::share(md));
    return out;
}

Ref<Core::Map> timerMap(const char* name) {
    Ref<Core::Map> map(new Core::TreeMap());
    map->insert(Value("name"), Value(name));
    return map;
}

}  // namespace

Group::Group()
    : m_gmpActor(nullptr),
      m_spaceProcessor(nullptr),
      m_msgFactory(nullptr),
      m_memberManager(nullptr),
      m_connectionManager(nullptr),
      m_discoveryManager(nullptr),
      m_localMember(nullptr),
      m_approved(new MemberMap()),
      m_members(new Core::TreeSet()),
      m_disconnectPending(false),
      m_authenticatingMembers(new Core::TreeMap()),
      m_authenticatingHellos(new Core::TreeMap()),
      m_mcTransport(nullptr),
      m_ucTransport(nullptr),
      m_dispatcher(nullptr),
      m_sequenceNum(0),
      m_multicastDiscovery(0),
      m_gmpState(ACTIVE) {}

Group::~Group() {
    if (m_groupHeartbeatTimer) m_groupHeartbeatTimer->cancel();
    if (m_clusterUpdateTimer) m_clusterUpdateTimer->cancel();
    // A bound connection holds its member; closing unbinds, so that no
    // member (and no socket) outlives the group.
    for (auto it = m_membersById.begin(); it != m_membersById.end(); ++it)
        if (RemoteMember* remote = asRemote(it.value().get())) remote->close();
    for (Core::MapIter it = m_authenticatingMembers->begin(); !it.isEnd(); ++it)
        if (RemoteMember* remote = asRemote(dynamic_cast<Member*>(it.value()->getObject())))
            remote->close();
    m_listeners.clear();
    m_membersById.clear();
    m_approved->clear();
    m_members->clear();
    m_authenticatingMembers->clear();
    m_authenticatingHellos->clear();
}

Ref<Core::Exception> Group::init(Gmp* gmp, Core::Transport* mcTransport,
                                 Core::Transport* ucTransport, Core::Dispatcher* dispatcher) {
    m_name = gmp->getName();
    m_gmpActor = gmp->getGmpActor();
    m_spaceProcessor = gmp->getSpaceProcessor();
    m_msgFactory = gmp->getMessageFactory();
    m_memberManager = gmp->getMemberManager();
    m_connectionManager = gmp->getConnectionManager();
    m_discoveryManager = gmp->getDiscoveryManager();
    m_mcTransport = mcTransport;
    m_ucTransport = ucTransport;
    m_dispatcher = dispatcher;
    m_gmpState = ACTIVE;
    m_localMember = m_memberManager->getLocalMember();

    m_groupHeartbeatTimer =
        new Core::Timer(m_gmpActor, timerMap("gmp.metaspace.group_heartbeat_timer").get(), 0);
    m_clusterUpdateTimer =
        new Core::Timer(m_gmpActor, timerMap("gmp.metaspace.cluster_update_timer").get(), 1);

    if (m_multicastDiscovery == 1) {
        Ref<Core::Map> properties(new Core::TreeMap());
        properties->insert(Value("kx_subject"),
                           Value(static_cast<Core::Object*>(m_name.getString())));
        if (!m_mcTransport)
            return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no multicast discovery transport");
        XQ_RETURN_IF_ERROR(m_mcTransport->createMcConnection(
            m_mcConnection, Core::Connection::DATA_MSG, m_dispatcher, 0, properties.get()));
        if (!m_mcConnection) {
            Core::assertionReport(XQ_FILE, __LINE__, __func__, "m_mcConnection != NULL", false, 0);
            return XQ_ERROR(Core::CoreErrors::ASSERTION_FAILURE, "m_mcConnection != NULL");
        }
        XQ_RETURN_IF_ERROR(m_mcConnection->connect());
    }

    m_gmpTransport = new GmpTransport();
    m_gmpTransport->init(m_name, this, m_gmpActor);
    return nullptr;
}

void Group::stop() {
    stopGroupHeartbeatTimer();
    if (m_gmpTransport) m_gmpTransport->stop();
    if (m_ucTransport) m_ucTransport->stop();
    if (m_multicastDiscovery == 1 && m_mcConnection) m_mcConnection->disconnect();
}

const char* Group::getGmpStateAsString(int32_t state) {
    switch (state) {
        case ACTIVE: return "ACTIVE";
        case SUSPENDED: return "SUSPENDED";
        default: return "unknown state";
    }
}

void Group::streamOut(std::ostream& out, Core::Format format, int indent) const {
    auto line = [&]() -> std::ostream& {
        Core::writeIndent(out, indent);
        return out;
    };
    line() << "<Group>\n";
    line() << "\t<cluster_id> " << m_clusterId << " </cluster_id>\n";
    line() << "\t<sequence_num> " << m_sequenceNum << " </sequence_num>\n";
    line() << "\t<gmp_state> " << getGmpStateAsString(m_gmpState) << " </gmp_state>\n";
    line() << "\t<approved_size> " << m_approved->size() << " </approved_size>\n";
    line() << "\t<members_by_id_size> " << m_membersById.size() << " </members_by_id_size>\n";
    m_members->streamOut(out, format, indent + 1);
    out << "\n";
    line() << "\t<members_size> " << m_members->size() << " </members_size>\n";
    line() << "</Group>";
}

// ---------------------------------------------------------------- lookups

Member* Group::getApprovedMember(const Core::MemberId& id) const {
    const Ref<Member>* found = m_approved->find(id);
    return found ? found->get() : nullptr;
}

Member* Group::getMemberById(const Core::MemberId& id) const {
    const Ref<Member>* found = m_membersById.find(id);
    return found ? found->get() : nullptr;
}

Member* Group::findMemberByIpPort(uint32_t ip, uint16_t port) const {
    for (auto it = m_membersById.begin(); it != m_membersById.end(); ++it)
        if (it.key().getAddress() == ip && it.key().getPort() == port) return it.value().get();
    return nullptr;
}

Member* Group::findMemberByIpPort(MemberDescriptor* md) const {
    return md ? findMemberByIpPort(md->getIp(), md->getPort()) : nullptr;
}

Member* Group::findMemberByMemberName(const Core::StringValue& name) const {
    for (auto it = m_membersById.begin(); it != m_membersById.end(); ++it) {
        MemberDescriptor* md = it.value()->getDescriptor();
        if (md && md->getMemberName() == name) return it.value().get();
    }
    return nullptr;
}

bool Group::memberExistsByName(const Core::StringValue& name) const {
    for (auto it = m_approved->begin(); it != m_approved->end(); ++it) {
        Member* member = it.value().get();
        MemberDescriptor* md = member->getDescriptor();
        if (!md || md->getMemberName() != name) continue;
        if (isLost(member)) continue;
        return true;
    }
    return false;
}

bool Group::isLost(Member* member) const {
    RemoteMember* remote = asRemote(member);
    return remote && (remote->getState() == RemoteMember::disconnected_state ||
                      remote->getState() == RemoteMember::suspended_lost_state);
}

uint32_t Group::getMemberCount() const {
    uint32_t n = 0;
    for (auto it = m_approved->begin(); it != m_approved->end(); ++it)
        if (it.value()->isActive()) ++n;
    return n;
}

uint32_t Group::getMemberCountPrecise() const {
    uint32_t n = 0;
    for (auto it = m_approved->begin(); it != m_approved->end(); ++it)
        if (it.value()->isActivePrecise()) ++n;
    return n;
}

bool Group::isWaitingForHelloReplies() const {
    for (auto it = m_approved->begin(); it != m_approved->end(); ++it) {
        RemoteMember* remote = asRemote(it.value().get());
        if (remote && remote->getState() != RemoteMember::acquainted_state) return true;
    }
    return false;
}

bool Group::isVerifyManagerComplete() const {
    for (auto it = m_approved->begin(); it != m_approved->end(); ++it) {
        RemoteMember* remote = asRemote(it.value().get());
        if (remote && remote->isActive() && remote->isVerifyManagerSent()) return false;
    }
    return true;
}

bool Group::isLeaving() const {
    return m_memberManager && m_memberManager->getState() == MemberManager::leaving_state;
}

AdvisoryManager* Group::getAdvisoryManager() const {
    return m_memberManager ? m_memberManager->getAdvisoryManager() : nullptr;
}

// ---------------------------------------------------------------- changes

void Group::logListenerError(const Ref<Core::Exception>& err) const {
    if (err)
        XQ_LOG(m_name, LogDefs::ERROR,
               "[" << Core::CoreErrors::UNHANDLED_EXCEPTION << "] \n" << err->toString());
}

void Group::eraseFromMemberList(const Core::MemberId& id) {
    for (Core::CollectionIter it = m_members->begin(); !it.isEnd(); ++it) {
        MemberDescriptor* md = descriptorOf(*it);
        if (md && md->getMemberId() == id) {
            m_members->erase(it);
            return;
        }
    }
}

void Group::addMember(Member* member) {
    if (member && member->getDescriptor())
        m_membersById.insert(member->getDescriptor()->getMemberId(), Ref<Member>::share(member));
}

void Group::approveMember(Member* member) {
    MemberDescriptor* md = member->getDescriptor();
    XQ_LOG(m_name, LogDefs::FINE, "member approved member " << md->getInfo());
    if (member == m_localMember) startGroupHeartbeatTimer();
    MemberDescriptor* local = m_localMember ? m_localMember->getDescriptor() : nullptr;
    if (local && local->getRole() == MemberDescriptor::manager) {
        ++m_sequenceNum;
        md->setSeqNum(m_sequenceNum);
    }
    member->setRole(MemberDescriptor::member);
    m_members->insert(Value(md));
    Ref<Member> held = Ref<Member>::share(member);
    m_approved->insert(md->getMemberId(), held);
    m_membersById.insert(md->getMemberId(), held);
    logListenerError(notifyListeners(MemberEvent::add_member_event, member));
    if (m_discoveryManager) {
        if (m_multicastDiscovery == 0)
            member->setInDiscoveryList(m_discoveryManager->isMemberOfDiscoveryList(md->getMemberId()));
        m_discoveryManager->memberApproved(member);
    }
    removeAuthenticatingMember(md, false);
}

void Group::unapproveMember(Member* member) {
    Ref<Member> held = Ref<Member>::share(member);
    MemberDescriptor* md = member->getDescriptor();
    XQ_LOG(m_name, LogDefs::FINER, "member unapproved, " << md->getMemberId().toString());
    MemberDescriptor* local = m_localMember ? m_localMember->getDescriptor() : nullptr;
    const MemberDescriptor::Role before = local ? local->getRole() : MemberDescriptor::no_role;
    member->setRole(MemberDescriptor::no_role);
    m_approved->erase(md->getMemberId());
    Member* authenticating = getAuthenticatingMember(md);
    if (authenticating && authenticating->getDescriptor() &&
        authenticating->getDescriptor()->getSubject()) {
        Ref<Core::Object> copy = authenticating->getDescriptor()->getSubject()->clone();
        md->setSubject(dynamic_cast<Core::Subject*>(copy.get()));
    }
    removeAuthenticatingMember(md, false);
    m_membersById.insert(md->getMemberId(), held);
    eraseFromMemberList(md->getMemberId());
    logListenerError(notifyListeners(MemberEvent::remove_member_event, member));
    if (before == MemberDescriptor::manager) {
        ++m_sequenceNum;
        configureManager(m_localMember);
    }
}

void Group::removeMember(Member* member) {
    Ref<Member> held = Ref<Member>::share(member);
    MemberDescriptor* md = member->getDescriptor();
    const Core::MemberId id = md->getMemberId();
    XQ_LOG(m_name, LogDefs::FINEST, "remove member, " << member->getInfo());
    RemoteMember* remote = asRemote(member);
    if (getApprovedMember(id) == member) {
        XQ_LOG(m_name, LogDefs::FINEST, "removing approved member, " << member->getInfo());
        logListenerError(notifyListeners(MemberEvent::remove_member_event, member));
        if (remote) remote->close();
        member->setRole(MemberDescriptor::no_role);
        eraseFromMemberList(id);
        m_approved->erase(id);
        m_membersById.erase(id);
        if (m_connectionManager) m_connectionManager->removeSuspect(id);
        MemberDescriptor* local = m_localMember ? m_localMember->getDescriptor() : nullptr;
        if (local && local->getRole() == MemberDescriptor::manager) ++m_sequenceNum;
    } else {
        XQ_LOG(m_name, LogDefs::FINEST, "removing unapproved member, " << member->getInfo());
        if (remote) remote->close();
        removeAuthenticatingMember(md, false);
        m_membersById.erase(id);
        if (m_connectionManager) m_connectionManager->removeSuspect(id);
    }
}

void Group::removeOldMember(MemberDescriptor* md) {
    Member* member = getApprovedMember(md->getMemberId());
    XQ_LOG(m_name, LogDefs::FINE, "remove member" << md->getMemberId().toString());
    if (member) removeMember(member);
}

void Group::addNewMember(MemberDescriptor* md) {
    if (getApprovedMember(md->getMemberId()) != NULL)
        XQ_ASSERT(getApprovedMember(md->getMemberId()) == NULL);
    MemberDescriptor* local = m_localMember ? m_localMember->getDescriptor() : nullptr;
    if (local && local->getMemberId() == md->getMemberId()) {
        local->setSeqNum(md->getSeqNum());
        approveMember(m_localMember);
        return;
    }
    Ref<Member> member = Ref<Member>::share(getMemberById(md->getMemberId()));
    if (!member) {
        Ref<RemoteMember> remote(new RemoteMember(m_gmpActor, m_msgFactory, this, md, m_ucTransport,
                                                  m_dispatcher,
                                                  m_memberManager->getRxBufferSize()));
        if (Ref<Core::Exception> err = remote->connect()) {
            XQ_LOG(m_name, LogDefs::INFO, "cannot connect to " << remote->getInfo());
            XQ_LOG(m_name, LogDefs::FINE, "cannot connect to member_descriptor=" << dump(md));
            remote->close();
            return;
        }
        XQ_LOG(m_name, LogDefs::INFO, "connected to " << remote->getInfo());
        if (Ref<Core::Exception> err = remote->sendHello()) {
            XQ_LOG(m_name, LogDefs::INFO,
                   "cannot send Hello to member_descriptor=" << md->getInfo() << " due to: \n"
                                                             << err->toString());
            // Closed, so that its connection lets go of it.
            remote->close();
            return;
        }
        member = remote;
    }
    member->getDescriptor()->setSeqNum(md->getSeqNum());
    approveMember(member.get());
}

void Group::updateMember(MemberDescriptor* md) {
    XQ_LOG(m_name, LogDefs::FINE,
           "update " << md->getMemberId().toString() << " " << md->getSeqNum());
    Member* member = getMemberById(md->getMemberId());
    if (!member) return;
    Ref<Member> held = Ref<Member>::share(member);
    eraseFromMemberList(md->getMemberId());
    member->getDescriptor()->setSeqNum(md->getSeqNum());
    approveMember(member);
}

void Group::removeAllMembers() {
    m_listeners.clear();
    XQ_LOG(m_name, LogDefs::FINER, "removing all members");
    while (m_approved->size() > 0) {
        Ref<Member> first = m_approved->begin().value();
        unapproveMember(first.get());
        if (RemoteMember* remote = asRemote(first.get())) remote->close();
    }
    // Unapproved peers are closed too: their connections would hold them.
    for (auto it = m_membersById.begin(); it != m_membersById.end(); ++it)
        if (RemoteMember* remote = asRemote(it.value().get())) remote->close();
    for (Core::MapIter it = m_authenticatingMembers->begin(); !it.isEnd(); ++it)
        if (RemoteMember* remote = asRemote(dynamic_cast<Member*>(it.value()->getObject())))
            remote->close();
    m_members->clear();
    m_approved->clear();
    m_membersById.clear();
    m_authenticatingMembers->clear();
    // A kept hello must not be replayed for a later peer at the same address.
    m_authenticatingHellos->clear();
}

// ---------------------------------------------------------------- authenticating

Ref<MemberDescriptor> Group::addressKey(MemberDescriptor* md) const {
    return Ref<MemberDescriptor>(
        new MemberDescriptor(Core::StringValue(), md->getIp(), md->getPort(), 0, 0, 0));
}

void Group::addAuthenticatingMember(Member* member, Core::Map* hello) {
    if (!member || !member->getDescriptor()) return;
    Ref<MemberDescriptor> key = addressKey(member->getDescriptor());
    m_authenticatingMembers->insert(Value(key), Value(member));
    m_authenticatingHellos->insert(Value(key), Value(hello));
}

Member* Group::getAuthenticatingMember(MemberDescriptor* md) const {
    if (!md) return nullptr;
    const Value* found = m_authenticatingMembers->getValue(Value(addressKey(md)));
    return found ? dynamic_cast<Member*>(found->getObject()) : nullptr;
}

Core::Map* Group::getAuthenticatingMemberHello(MemberDescriptor* md) const {
    if (!md) return nullptr;
    const Value* found = m_authenticatingHellos->getValue(Value(addressKey(md)));
    return found ? dynamic_cast<Core::Map*>(found->getObject()) : nullptr;
}

void Group::removeAuthenticatingMember(MemberDescriptor* md, bool erase) {
    Member* member = getAuthenticatingMember(md);
    if (!member) return;
    if (RemoteMember* remote = asRemote(member)) remote->setAuthenticating(false);
    if (erase) {
        Ref<MemberDescriptor> key = addressKey(md);
        m_authenticatingMembers->erase(Value(key));
        m_authenticatingHellos->erase(Value(key));
    }
}

// ---------------------------------------------------------------- listeners

Ref<Core::Exception> Group::attachListener(Core::Map* request) {
    const Value* handlerValue = request ? request->getValue(Value("handler")) : nullptr;
    Core::ObjectHandler* handler =
        handlerValue ? dynamic_cast<Core::ObjectHandler*>(handlerValue->getObject()) : nullptr;
    if (!handler) return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "listener request without handler");
    const Value* priority = request->getValue(Value("priority"));
    m_listeners.push_back(
        Listener{Ref<Core::ObjectHandler>::share(handler), priority ? priority->getInt32() : 0});
    for (auto it = m_approved->begin(); it != m_approved->end(); ++it)
        XQ_RETURN_IF_ERROR(notifyListeners(MemberEvent::add_member_event, it.value().get()));
    return nullptr;
}

Ref<Core::Exception> Group::detachListener(Core::Map* request) {
    const Value* handlerValue = request ? request->getValue(Value("handler")) : nullptr;
    Core::Object* handler = handlerValue ? handlerValue->getObject() : nullptr;
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
        if (handler && it->handler.get() == handler) {
            m_listeners.erase(it);
            break;
        }
    }
    XQ_LOG(m_name, LogDefs::FINEST, "listener_count=" << m_listeners.size());
    return nullptr;
}

Ref<Core::Exception> Group::notifyListeners(MemberEvent::Event event, Member* member) {
    Ref<MemberEvent> memberEvent(new MemberEvent(event, member->getDescriptor()));
    if (m_listeners.size() == 0) {
        XQ_LOG(m_name, LogDefs::FINEST, "no listener for member_event\n" << dump(memberEvent.get()));
        return nullptr;
    }
    for (uint64_t i = 0; i < m_listeners.size(); ++i)
        m_listeners[i].handler->handleObject(memberEvent.get(), m_listeners[i].priority);
    return nullptr;
}

// ---------------------------------------------------------------- manager choice

Member* Group::getManager() const {
    const Core::TreeSet::Container& list = m_members->getContainer();
    for (Core::TreeSet::Container::ConstIter it(&list, list.last()); !it.isEnd(); --it) {
        MemberDescriptor* md = descriptorOf(*it);
        Member* member = md ? getMemberById(md->getMemberId()) : nullptr;
        if (member && member->canBeManager()) return member;
    }
    return nullptr;
}

Member* Group::getFutureManager() const {
    if (m_members->size() < 2) return nullptr;
    bool passedManager = false;
    const Core::TreeSet::Container& list = m_members->getContainer();
    for (Core::TreeSet::Container::ConstIter it(&list, list.last()); !it.isEnd(); --it) {
        MemberDescriptor* md = descriptorOf(*it);
        Member* member = md ? getMemberById(md->getMemberId()) : nullptr;
        if (!member || !member->canBeManager()) continue;
        if (passedManager) return member;
        passedManager = true;
    }
    return nullptr;
}

Ref<Core::Exception> Group::configureManager(Member* previous) {
    Ref<Member> manager = Ref<Member>::share(getManager());
    if (previous != manager.get()) {
        MemberDescriptor* local = m_localMember ? m_localMember->getDescriptor() : nullptr;
        const bool localInGroup = local && (local->getRole() == MemberDescriptor::member ||
                                            local->getRole() == MemberDescriptor::manager);
        if (manager && localInGroup) {
            XQ_LOG(m_name, LogDefs::INFO, "-------------------------------");
            XQ_LOG(m_name, LogDefs::INFO, "configuring new manager");
            XQ_LOG(m_name, LogDefs::INFO, "manager = " << manager->getInfo());
            XQ_LOG(m_name, LogDefs::INFO, "self node = " << m_localMember->getInfo());
            if (manager.get() == m_localMember)
                XQ_LOG(m_name, LogDefs::INFO, "local node is MANAGER now");
            XQ_LOG(m_name, LogDefs::INFO, "-------------------------------");
        }
        if (previous) {
            XQ_LOG(m_name, LogDefs::FINE, "new manager getting assigned");
            MemberDescriptor::Role role = previous->getDescriptor()->getRole();
            if (role == MemberDescriptor::member || role == MemberDescriptor::manager) {
                previous->setRole(MemberDescriptor::member);
                XQ_RETURN_IF_ERROR(notifyListeners(MemberEvent::update_member_event, previous));
            }
        }
    }
    if (manager) {
        if (manager->getDescriptor()->getRole() != MemberDescriptor::manager) {
            manager->setRole(MemberDescriptor::manager);
            if (manager.get() == m_localMember && m_discoveryManager)
                m_discoveryManager->stopDiscoveryHeartbeat();
            XQ_RETURN_IF_ERROR(notifyListeners(MemberEvent::update_member_event, manager.get()));
            if (m_spaceProcessor) m_spaceProcessor->onManagerChange(previous, manager.get());
            if (m_memberManager) m_memberManager->onManagerChange(previous, manager.get());
        }
        if (manager.get() == m_localMember) {
            m_disconnectPending = false;
            if (m_discoveryManager) m_discoveryManager->checkDiscoveryStatus();
        }
    }
    return nullptr;
}

void Group::verifyManager() {
    Ref<Member> previous = Ref<Member>::share(getManager());
    while (true) {
        RemoteMember* candidate = asRemote(getManager());
        if (!candidate || candidate->getState() != RemoteMember::suspended_lost_state) break;
        if (!candidate->connect()) break;
        candidate->setState(RemoteMember::disconnected_state);
    }
    if (getManager() != previous.get()) configureManager(previous.get());
}

// ---------------------------------------------------------------- merge

Ref<Core::Exception> Group::processMemberList(Core::Set* memberList) {
    Ref<Member> previous = Ref<Member>::share(getManager());
    XQ_RETURN_IF_ERROR(processMML(memberList));
    XQ_RETURN_IF_ERROR(configureManager(previous.get()));
    return nullptr;
}

Ref<Core::Exception> Group::processMML(Core::Set* memberList) {
    m_disconnectPending = false;
    Core::TVector<Ref<MemberDescriptor>> held = descriptors(m_members.get());
    Core::TVector<Ref<MemberDescriptor>> received = descriptors(memberList);
    Core::TVector<Ref<MemberDescriptor>> toRemove, toAdd, toUpdate;
    uint64_t o = 0, n = 0;
    while (o < held.size() || n < received.size()) {
        if (o < held.size() && n < received.size()) {
            MemberDescriptor* od = held[o].get();
            MemberDescriptor* nd = received[n].get();
            const bool sameId = od->getMemberId() == nd->getMemberId();
            if (od->compare(nd) < 0) {
                if (sameId) {
                    toUpdate.push_back(received[n++]);
                    ++o;
                } else {
                    toRemove.push_back(held[o++]);
                }
            } else if (nd->compare(od) < 0) {
                if (sameId) {
                    toUpdate.push_back(received[n++]);
                    ++o;
                } else {
                    toAdd.push_back(received[n++]);
                }
            } else {
                ++o;
                ++n;
            }
        } else if (o < held.size()) {
            toRemove.push_back(held[o++]);
        } else {
            toAdd.push_back(received[n++]);
        }
    }
    for (uint64_t i = 0; i < toRemove.size(); ++i) removeOldMember(toRemove[i].get());
    for (uint64_t i = 0; i < toAdd.size(); ++i) addNewMember(toAdd[i].get());
    for (uint64_t i = 0; i < toUpdate.size(); ++i) updateMember(toUpdate[i].get());
    return nullptr;
}

Ref<Core::Exception> Group::revisitMML() {
    Core::TVector<Ref<Member>> approved;
    for (auto it = m_approved->begin(); it != m_approved->end(); ++it) approved.push_back(it.value());
    bool lostSeen = false, removed = false;
    for (uint64_t i = 0; i < approved.size(); ++i) {
        Member* member = approved[i].get();
        if (!isLost(member)) continue;
        lostSeen = true;
        if (m_spaceProcessor && m_spaceProcessor->isMemberOfAnySpace(member->getDescriptor()))
            continue;
        removeMember(member);
        removed = true;
    }
    if (!lostSeen) return nullptr;
    bool resumed = false;
    if (m_gmpState == SUSPENDED) {
        m_gmpState = ACTIVE;
        resumed = true;
        if (!removed) ++m_sequenceNum;
    }
    if (removed || resumed) XQ_RETURN_IF_ERROR(sendGlobalMemberList(this, nullptr));
    return nullptr;
}

void Group::cleanupDisconnectedMembers() {
    XQ_LOG(m_name, LogDefs::FINEST, "cleanup disconnected members");
    Core::TVector<Ref<MemberDescriptor>> list = descriptors(m_members.get());
    for (uint64_t i = 0; i < list.size(); ++i) {
        Member* member = getApprovedMember(list[i]->getMemberId());
        if (!member || !isLost(member)) continue;
        asRemote(member)->close();
        if (m_gmpTransport) m_gmpTransport->notifyDrop(list[i]->getMemberId());
    }
}

bool Group::isLocalMemberLeftOut() const {
    XQ_LOG(m_name, LogDefs::FINEST, "Called Group::isLocalMemberLeftOut()");
    uint64_t totalMembers = 0, lost = 0;
    for (auto it = m_approved->begin(); it != m_approved->end(); ++it) {
        ++totalMembers;
        if (isLost(it.value().get())) ++lost;
    }
    XQ_LOG(m_name, LogDefs::FINEST, "TOTAL " << totalMembers << " DISCONNECTED " << lost);
    if (totalMembers == 0) {
        XQ_ASSERT(totalMembers != 0);
        return false;
    }
    if (totalMembers == 1) return false;
    return lost >= 1 && lost == totalMembers - 1;
}

// ---------------------------------------------------------------- updates and timers

Ref<Core::Exception> Group::sendGlobalMemberList(Group* group, Core::Vector* spaceGroups) {
    Ref<Core::Map> msg = m_msgFactory->createGlobalMemberList(group, spaceGroups);
    XQ_RETURN_IF_ERROR(sendUpdate(msg, nullptr));
    return nullptr;
}

Ref<Core::Exception> Group::sendGlobalMemberList() {
    Ref<Core::Map> msg = m_msgFactory->createGlobalMemberList();
    XQ_RETURN_IF_ERROR(sendUpdate(msg, nullptr));
    return nullptr;
}

Ref<Core::Exception> Group::sendGlobalMemberList(MemberDescriptor* md) {
    Ref<Core::Map> msg = m_msgFactory->createGlobalMemberList();
    XQ_RETURN_IF_ERROR(sendUpdate(msg, md));
    return nullptr;
}

Ref<Core::Exception> Group::sendGlobalMemberList(SpaceGroup* spaceGroup) {
    Ref<Core::Map> msg = m_msgFactory->createGlobalMemberList(spaceGroup);
    XQ_RETURN_IF_ERROR(sendUpdate(msg, nullptr));
    return nullptr;
}

Ref<GmpRoute> Group::getRoute() const {
    Ref<GmpRoute> route(new GmpRoute());
    const Core::TreeSet* members = m_members.get();
    for (Core::CollectionConstIter it = members->begin(); !it.isEnd(); ++it) {
        MemberDescriptor* md = descriptorOf(*it);
        if (!md) continue;
        Member* member = getApprovedMember(md->getMemberId());
        if (!member || member == m_localMember || isLost(member)) continue;
        route->pushFront(md->getMemberId());
    }
    if (m_localMember && m_localMember->getDescriptor())
        route->pushBack(m_localMember->getDescriptor()->getMemberId());
    return route;
}

Ref<Core::Exception> Group::sendUpdate(const Ref<Core::Map>& msg, MemberDescriptor* extra) {
    if (!m_gmpTransport) return XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "no update chain");
    Ref<GmpRoute> route = getRoute();
    if (extra) route->pushBack(extra->getMemberId());
    XQ_RETURN_IF_ERROR(m_gmpTransport->sendMsg(Value(msg), route.get()));
    return nullptr;
}

bool Group::isLocalManager() const {
    MemberDescriptor* local = m_localMember ? m_localMember->getDescriptor() : nullptr;
    return local && local->getRole() == MemberDescriptor::manager;
}

Ref<Core::Exception> Group::sendClusterUpdate() {
    XQ_LOG(m_name, LogDefs::FINE, "Sending cluster update");
    if (!isLocalManager()) return nullptr;
    Ref<Core::TreeSet> drops(new Core::TreeSet());
    for (auto it = m_approved->begin(); it != m_approved->end(); ++it) {
        RemoteMember* remote = asRemote(it.value().get());
        if (remote && !remote->isActive()) drops->insert(Value(remote->getDescriptor()));
    }
    XQ_LOG(m_name, LogDefs::FINE, "drop set \n");
    for (Core::CollectionIter it = drops->begin(); !it.isEnd(); ++it)
        if (MemberDescriptor* md = descriptorOf(*it)) XQ_LOG(m_name, LogDefs::FINE, md->getInfo().str());
    Ref<Core::Map> msg = m_msgFactory->createClusterUpdate(drops.get());
    XQ_RETURN_IF_ERROR(sendUpdate(msg, nullptr));
    return nullptr;
}

Ref<Core::Exception> Group::sendToAll(Core::Map* msg) {
    const Value key(static_cast<Core::Object*>(m_name.getString()));
    for (auto it = m_approved->begin(); it != m_approved->end(); ++it) {
        RemoteMember* remote = asRemote(it.value().get());
        if (remote && remote->isActive()) remote->send(key, Value(msg));
    }
    return nullptr;
}

Ref<Core::Exception> Group::sendResetMsg(MemberDescriptor* md) {
    Ref<Core::Map> msg = m_msgFactory->createResetMsg(md);
    const Value key(static_cast<Core::Object*>(m_name.getString()));
    for (auto it = m_approved->begin(); it != m_approved->end(); ++it) {
        RemoteMember* remote = asRemote(it.value().get());
        if (!remote) continue;
        XQ_LOG(m_name, LogDefs::FINE, "sending reset msg to " << remote->getInfo());
        remote->send(key, Value(msg));
    }
    return nullptr;
}

Ref<Core::Exception> Group::sendVerifyManager() {
    for (auto it = m_approved->begin(); it != m_approved->end(); ++it) {
        RemoteMember* remote = asRemote(it.value().get());
        if (remote && remote->isActive()) remote->sendVerifyManager();
    }
    XQ_RETURN_IF_ERROR(startGroupHeartbeatTimer());
    return nullptr;
}

Ref<Core::Exception> Group::sendGroupHeartbeat() {
    XQ_LOG(m_name, LogDefs::FINEST, "sending group heartbeat");
    for (auto it = m_approved->begin(); it != m_approved->end(); ++it)
        if (RemoteMember* remote = asRemote(it.value().get())) remote->sendMemberHeartbeat();
    XQ_RETURN_IF_ERROR(startGroupHeartbeatTimer());
    return nullptr;
}

Ref<Core::Exception> Group::sendMcManagerHeartbeat() {
    if (m_multicastDiscovery != 1 || !isLocalManager()) return nullptr;
    if (!m_mcConnection)
        return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no multicast discovery connection");
    Ref<Core::Map> msg = m_msgFactory->createManagerHeartbeat();
    XQ_LOG(m_name, LogDefs::FINEST, "Sending multicast heartbeat");
    XQ_RETURN_IF_ERROR(
        m_mcConnection->sendMsg(Value(static_cast<Core::Object*>(m_name.getString())), Value(msg)));
    return nullptr;
}

Ref<Core::Exception> Group::sendDiscoveryHeartbeat() {
    XQ_LOG(m_name, LogDefs::FINER, "sending discovery HB");
    if (!m_mcConnection)
        return XQ_ERROR(Core::CoreErrors::NULL_OBJECT, "no multicast discovery connection");
    Ref<Core::Map> msg = m_msgFactory->createDiscoveryHeartbeat();
    XQ_RETURN_IF_ERROR(
        m_mcConnection->sendMsg(Value(static_cast<Core::Object*>(m_name.getString())), Value(msg)));
    return nullptr;
}

Ref<Core::Exception> Group::startGroupHeartbeatTimer() {
    XQ_LOG(m_name, LogDefs::FINEST, "starting group heartbeat timer");
    if (!m_groupHeartbeatTimer)
        return XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "group not initialised");
    XQ_RETURN_IF_ERROR(m_groupHeartbeatTimer->start(MEMBER_HEARTBEAT_TIME, false));
    return nullptr;
}

void Group::stopGroupHeartbeatTimer() {
    if (m_groupHeartbeatTimer) m_groupHeartbeatTimer->cancel();
    XQ_LOG(m_name, LogDefs::FINEST, "stopping group heartbeat timer");
}

void Group::startClusterUpdateTimer() {
    if (!m_clusterUpdateTimer) return;
    m_clusterUpdateTimer->cancel();
    m_clusterUpdateTimer->start(CLUSTER_UPDATE_TIMEOUT, false);
}

void Group::stopClusterUpdateTimer() {
    if (m_clusterUpdateTimer) m_clusterUpdateTimer->cancel();
}
