#include "common/gmp/ConnectionManager.h"

#include <limits>
#include <set>
#include <string>

#include "common/ConfigKeys.h"
#include "common/gmp/DiscoveryManager.h"
#include "common/gmp/Gmp.h"
#include "common/gmp/GmpActor.h"
#include "common/gmp/GmpDefaults.h"
#include "common/gmp/GmpMessageFactory.h"
#include "common/gmp/MemberManager.h"
#include "common/gmp/SpaceProcessor.h"
#include "common/gmp/metaspace/Group.h"
#include "common/gmp/metaspace/LocalMember.h"
#include "common/gmp/metaspace/RemoteMember.h"
#include "common/gmp/transport/GmpTransport.h"
#include "core/collection/TreeMap.h"
#include "core/lang/Assert.h"
#include "core/system/Log.h"

using Core::LogDefs;
using Core::Ref;
using Core::Value;

namespace {

const Core::StringValue MODULE;  // the connection manager logs under the empty module

// The timer takes a signed 32-bit interval; a longer time-out waits as long
// as the timer can.
int32_t timerMs(uint64_t ms) {
    return ms > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
               ? std::numeric_limits<int32_t>::max()
               : static_cast<int32_t>(ms);
}

}  // namespace

ConnectionManager::ConnectionManager()
    : m_gmp(nullptr),
      m_connectEvents(0),
      m_disconnectEvents(0),
      m_reconnectedIds(new Core::MemberIdSet()),
      m_waitingClusterUpdate(false),
      m_memberTimeout(MEMBER_TIMEOUT),
      m_clusterSuspendThreshold(CLUSTER_SUSPEND_THRESHOLD) {}

ConnectionManager::~ConnectionManager() {
    if (m_connectionTimer) m_connectionTimer->cancel();
}

void ConnectionManager::init(Gmp* gmp, Core::Map* configuration) {
    m_suspects.clear();
    m_gmp = gmp;
    m_memberTimeout = MEMBER_TIMEOUT;
    m_clusterSuspendThreshold = CLUSTER_SUSPEND_THRESHOLD;
    if (configuration) {
        const Value* timeout = configuration->getValue(Value(ConfigKeys::MEMBER_TIMEOUT));
        if (timeout && !timeout->isNone()) m_memberTimeout = timeout->getUint64();
        const Value* threshold = configuration->getValue(Value(ConfigKeys::CLUSTER_SUSPEND_THRESHOLD));
        // The low 32 bits, signed: a configured -1 stays -1.
        if (threshold && !threshold->isNone())
            m_clusterSuspendThreshold = static_cast<int32_t>(static_cast<uint32_t>(threshold->getUint64()));
    }
    XQ_LOG(MODULE, LogDefs::FINE,
           "using member timeout " << m_memberTimeout << " cluster suspend threshold "
                                   << m_clusterSuspendThreshold);
    if (m_connectionTimer) m_connectionTimer->cancel();
    Ref<Core::TreeMap> tick(new Core::TreeMap());
    tick->insert(Value("name"), Value("gmp.metaspace.connection_timeout"));
    m_connectionTimer = new Core::Timer(gmp ? gmp->getGmpActor() : nullptr, tick.get(), 1);
}

void ConnectionManager::stop() {
    if (m_connectionTimer) m_connectionTimer->cancel();
    m_suspects.clear();
    m_reconnectedIds->clear();
}

bool ConnectionManager::isLeaving() const {
    MemberManager* mm = m_gmp ? m_gmp->getMemberManager() : nullptr;
    return mm && mm->getState() == MemberManager::leaving_state;
}

Core::Ref<Core::Exception> ConnectionManager::processMessage(const Core::StringValue& name,
                                                             Core::Map* msg, Core::UcConnection*) {
    const std::string n = name.str();
    if (n == "gmp.metaspace.connection_timeout") XQ_RETURN_IF_ERROR(processConnectionTimeout(msg));
    else if (n == "gmp.metaspace.cluster_update_timer") XQ_RETURN_IF_ERROR(processClusterUpdateTimeout(msg));
    else return m_pending.note(name);
    return nullptr;
}

Core::Ref<Core::Exception> ConnectionManager::processConnectEvent(Core::ConnectEvent* event) {
    XQ_LOG(MODULE, LogDefs::FINEST, "start\n----------------------------------------");
    if (!event) {
        Core::assertionReport(XQ_FILE, __LINE__, __func__, "connectEvent != __null", false, 0);
        return nullptr;
    }
    ++m_connectEvents;
    if (!event->getConnection()) {
        Core::assertionReport(XQ_FILE, __LINE__, __func__, "connection != NULL", false, 0);
        return nullptr;
    }
    if (m_gmp) m_gmp->getDiscoveryManager()->onCandidateConnected(event->getConnection().get());
    return nullptr;
}

Core::Ref<Core::Exception> ConnectionManager::processDisconnectEvent(Core::DisconnectEvent* event) {
    XQ_LOG(MODULE, LogDefs::FINEST, "--------- DISCONNECT EVENT ------------");
    if (!event) {
        Core::assertionReport(XQ_FILE, __LINE__, __func__, "disconnectEvent != __null", false, 0);
        return nullptr;
    }
    ++m_disconnectEvents;
    Ref<Core::Connection> connection = event->getConnection();
    Ref<Core::Object> context = connection ? connection->getContext() : Ref<Core::Object>();
    Member* member = dynamic_cast<Member*>(context.get());
    if (!member || !m_gmp) return nullptr;
    Ref<Member> keep = Ref<Member>::share(member);
    RemoteMember* remote = dynamic_cast<RemoteMember*>(member);
    if (!remote) Core::assertionReport(XQ_FILE, __LINE__, __func__, "remoteMember != NULL", false, 0);
    MemberDescriptor* md = member->getDescriptor();
    // Authentications waiting on a controller whose link dropped fail now.
    if (md) m_gmp->getMemberManager()->failRemoteAuthentications(md->getIp(), md->getPort(), "controller link dropped");
    Group* group = m_gmp->getGroup();
    if (m_gmp->getMemberManager()->getState() == MemberManager::joining_state) {
        if (dynamic_cast<Core::UcConnection*>(connection.get())) {
            if (md) group->removeAuthenticatingMember(md, true);
            m_gmp->getDiscoveryManager()->onDisconnect(member);
        }
        return nullptr;
    }
    if (event->isNoBlock()) {
        XQ_LOG(MODULE, LogDefs::FINEST, "Receiving disconnect for non-blocking connects");
        return nullptr;
    }
    if (!remote) return nullptr;
    if (remote->isTransient()) {
        connection->setContext(nullptr);
        return nullptr;
    }
    const MemberDescriptor::Role role = md ? md->getRole() : MemberDescriptor::no_role;
    if (role != MemberDescriptor::member && role != MemberDescriptor::manager) {
        group->removeMember(remote);
        return nullptr;
    }
    XQ_LOG(MODULE, isLeaving() ? LogDefs::FINE : LogDefs::INFO, "disconnected from " << remote->getInfo());
    XQ_LOG(MODULE, LogDefs::FINE, "disconnect event for " << remote->getInfo());
    suspectMemberLost(remote);
    m_gmp->getDiscoveryManager()->checkDiscoveryStatus();
    MemberDescriptor* local = group->getLocalMember() ? group->getLocalMember()->getDescriptor() : nullptr;
    if (!local || local->getRole() != MemberDescriptor::manager) remote->startManagerNotifyTimer();
    return nullptr;
}

uint32_t ConnectionManager::impactedHostCount() const {
    Group* group = m_gmp->getGroup();
    std::set<std::string> hosts;
    for (const auto& suspect : m_suspects) {
        Member* member = group->getMemberById(suspect.first);
        if (member && member->getDescriptor()) hosts.insert(member->getDescriptor()->getHostName().str());
    }
    return static_cast<uint32_t>(hosts.size());
}

void ConnectionManager::suspectMemberLost(RemoteMember* member) {
    if (!member || !member->getDescriptor() || !m_gmp) return;
    Group* group = m_gmp->getGroup();
    const Core::MemberId id = member->getDescriptor()->getMemberId();
    if (!group->getApprovedMember(id)) {
        if (Member* known = group->getMemberById(id)) group->removeMember(known);
        return;
    }
    // A second loss of a suspect neither restarts the wait nor reconnects.
    if (isSuspected(id)) return;
    if (m_connectionTimer && m_connectionTimer->isActive()) m_connectionTimer->cancel();
    const bool leaving = isLeaving();
    XQ_LOG(MODULE, leaving ? LogDefs::FINE : LogDefs::INFO, "suspect member lost " << member->getInfo());
    m_suspects[id] = member_waiting;
    const uint32_t hosts = impactedHostCount();
    XQ_LOG(MODULE, LogDefs::FINE, "impacted_host_count=" << hosts);
    if (m_clusterSuspendThreshold == -1 ||
        static_cast<int64_t>(hosts) <= static_cast<int64_t>(m_clusterSuspendThreshold)) {
        XQ_LOG(MODULE, leaving ? LogDefs::FINE : LogDefs::INFO,
               "hosts_impacted (" << hosts << "); <= cluster_suspend_threshold (" << m_clusterSuspendThreshold
                                  << ").. waiting for " << m_memberTimeout
                                  << (leaving ? " msec" : " milliseconds"));
        group->setDisconnectPending(false);
        if (m_connectionTimer)
            if (Ref<Core::Exception> err = m_connectionTimer->start(timerMs(m_memberTimeout), false))
                XQ_LOG(MODULE, LogDefs::FINE, err->toString());
    }
    // Past the threshold nothing is scheduled: the cluster stays suspended.
    if (m_memberTimeout != 0)
        if (Ref<Core::Exception> err = member->reconnect()) XQ_LOG(MODULE, LogDefs::FINE, err->toString());
}

Core::Ref<Core::Exception> ConnectionManager::processConnectionTimeout(Core::Map*) {
    Group* group = m_gmp ? m_gmp->getGroup() : nullptr;
    if (!group) return nullptr;
    if (!group->isDisconnectPending()) {
        // The grace period: from now on lost members are not reconnected.
        group->setDisconnectPending(true);
        if (Ref<Core::Exception> err = m_connectionTimer->start(MEMBER_HEARTBEAT_TIME, false))
            XQ_LOG(MODULE, LogDefs::FINE, err->toString());
        return nullptr;
    }
    XQ_LOG(MODULE, LogDefs::FINE, "connection timeout triggered");
    XQ_RETURN_IF_ERROR(handleDisconnects());
    return nullptr;
}

Core::Ref<Core::Exception> ConnectionManager::handleDisconnects() {
    if (!m_gmp) return nullptr;
    Group* group = m_gmp->getGroup();
    MemberManager* mm = m_gmp->getMemberManager();
    Ref<Member> previous = Ref<Member>::share(group->getManager());
    for (const auto& suspect : m_suspects) {
        Member* member = group->getApprovedMember(suspect.first);
        if (!member) continue;
        Ref<Member> keep = Ref<Member>::share(member);
        XQ_LOG(MODULE, LogDefs::FINE, "processing disconnect event for member " << member->getInfo());
        group->removeAuthenticatingMember(member->getDescriptor(), true);
        RemoteMember* remote = dynamic_cast<RemoteMember*>(member);
        if (group->getGmpState() == Group::SUSPENDED) {
            // Kept with its role while the metaspace is suspended.
            XQ_LOG(MODULE, LogDefs::FINEST, "Received disconnect in GMP suspended state");
            if (remote) remote->setState(RemoteMember::suspended_lost_state);
        } else {
            if (group->getGmpTransport()) group->getGmpTransport()->notifyDrop(suspect.first);
            if (remote) remote->setState(RemoteMember::disconnected_state);
            member->setRole(MemberDescriptor::dropped);
        }
    }
    m_suspects.clear();
    m_reconnectedIds->clear();
    Member* manager = group->getManager();
    if (!manager) {
        if (mm->getState() == MemberManager::leaving_state || mm->getState() == MemberManager::state_none)
            return nullptr;
        XQ_RETURN_IF_ERROR(mm->reset(nullptr));
        return nullptr;
    }
    LocalMember* local = group->getLocalMember();
    auto localRole = [&] {
        return local && local->getDescriptor() ? local->getDescriptor()->getRole() : MemberDescriptor::no_role;
    };
    if (manager == local && localRole() != MemberDescriptor::manager) {
        // The local member succeeds a lost manager.
        group->configureManager(previous.get());
        group->cleanupDisconnectedMembers();
        if (group->getMemberCount() > 1) {
            XQ_LOG(MODULE, LogDefs::FINEST, "Starting cluster update timeout");
            group->startClusterUpdateTimer();
            m_waitingClusterUpdate = true;
            group->sendVerifyManager();
        }
    }
    if (localRole() == MemberDescriptor::manager && !m_waitingClusterUpdate) {
        XQ_RETURN_IF_ERROR(m_gmp->getSpaceProcessor()->revisitSMLs());
        XQ_RETURN_IF_ERROR(group->revisitMML());
    }
    if (mm->getState() == MemberManager::leaving_state) mm->processLeaveMetaspace();
    return nullptr;
}

Core::Ref<Core::Exception> ConnectionManager::processClusterUpdateTimeout(Core::Map*) {
    XQ_LOG(MODULE, LogDefs::FINE, "cluster update timeout");
    m_waitingClusterUpdate = false;
    if (!m_gmp) return nullptr;
    // The manager tells the others whom it dropped and revisits the lists.
    XQ_RETURN_IF_ERROR(m_gmp->getMemberManager()->reformCluster());
    return nullptr;
}

void ConnectionManager::memberReconnected(const Core::MemberId& id) {
    auto it = m_suspects.find(id);
    if (it != m_suspects.end()) {
        XQ_LOG(MODULE, LogDefs::INFO, "reconnected to member " << id.toString());
        m_suspects.erase(it);
        m_reconnectedIds->insert(id);
        if (m_gmp) {
            Ref<Core::Map> msg = m_gmp->getMessageFactory()->createMemberReconnected(id);
            m_gmp->getGroup()->sendToAll(msg.get());
        }
    }
    if (m_suspects.empty()) {
        XQ_LOG(MODULE, LogDefs::INFO, "All members reconnected");
        m_reconnectedIds->clear();
        if (m_connectionTimer) m_connectionTimer->cancel();
        if (m_gmp) m_gmp->getDiscoveryManager()->checkDiscoveryStatus();
    }
}

Core::Ref<Core::Exception> ConnectionManager::suspectedMemberRestarted(MemberDescriptor* md) {
    if (!md) return nullptr;
    XQ_LOG(MODULE, LogDefs::FINE, "rejoin mid: " << md->getMemberId().toString());
    auto found = m_suspects.end();
    for (auto it = m_suspects.begin(); it != m_suspects.end(); ++it)
        if (it->first.getAddress() == md->getMemberId().getAddress() &&
            it->first.getPort() == md->getMemberId().getPort()) {
            found = it;
            break;
        }
    if (found == m_suspects.end()) {
        XQ_LOG(MODULE, LogDefs::FINE, "member is not suspected " << md->getInfo());
        return nullptr;
    }
    XQ_LOG(MODULE, LogDefs::FINE, "current mid: " << found->first.toString());
    XQ_LOG(MODULE, LogDefs::INFO, "suspected member restarted: " << md->getInfo());
    found->second = member_restarted;
    uint32_t waiting = 0;
    for (const auto& suspect : m_suspects)
        if (suspect.second == member_waiting) {
            XQ_LOG(MODULE, LogDefs::FINE, "waiting for member " << suspect.first.toString());
            ++waiting;
        }
    if (waiting) {
        XQ_LOG(MODULE, LogDefs::FINE, "need to wait for " << waiting << " suspected members to rejoin");
        return nullptr;
    }
    if (m_connectionTimer) m_connectionTimer->cancel();
    XQ_RETURN_IF_ERROR(handleDisconnects());
    return nullptr;
}

MemberDescriptor* ConnectionManager::getPotentialManager(Core::Set* memberList) const {
    Group* group = m_gmp ? m_gmp->getGroup() : nullptr;
    if (!memberList || !group || memberList->size() == 0) return nullptr;
    Core::CollectionIter it = memberList->end();
    for (--it; !it.isEnd(); --it) {
        MemberDescriptor* md = dynamic_cast<MemberDescriptor*>(it->getObject());
        Member* member = md ? group->getMemberById(md->getMemberId()) : nullptr;
        if (!member) continue;
        if (member == group->getLocalMember()) return md;
        RemoteMember* remote = dynamic_cast<RemoteMember*>(member);
        if (remote && !isSuspected(md->getMemberId()) && remote->getDescriptor() &&
            remote->getDescriptor()->getRole() != MemberDescriptor::dropped)
            return md;
    }
    return nullptr;
}

bool ConnectionManager::isSuspected(uint32_t ip, uint16_t port) const {
    for (const auto& suspect : m_suspects)
        if (suspect.first.getAddress() == ip && suspect.first.getPort() == port) return true;
    return false;
}

ConnectionManager::SuspectStatus ConnectionManager::getStatus(const Core::MemberId& id) const {
    auto it = m_suspects.find(id);
    return it == m_suspects.end() ? member_waiting : it->second;
}

const char* ConnectionManager::getSuspectStatus(int32_t status) {
    switch (status) {
        case member_waiting: return "member_waiting";
        case member_restarted: return "member_restarted";
        default: return "unknown suspect status";
    }
}

void ConnectionManager::removeSuspect(const Core::MemberId& id) {
    m_suspects.erase(id);
    if (m_suspects.empty() && m_connectionTimer) m_connectionTimer->cancel();
}

void ConnectionManager::getClusterInfo(Core::Ref<Core::Map>& out) const {
    out = new Core::TreeMap();
    Group* group = m_gmp ? m_gmp->getGroup() : nullptr;
    if (!group) return;
    for (const auto& suspect : m_suspects)
        if (Member* member = group->getApprovedMember(suspect.first))
            out->insert(Value(member->getInfo().str().c_str()), Value(getSuspectStatus(suspect.second)));
}

void ConnectionManager::streamOut(std::ostream& out, Core::Format format, int indent) const {
    const std::string prefix(indent > 0 ? static_cast<size_t>(indent) : 0, '\t');
    out << prefix << "<ConnectionManager>\n";
    out << prefix << "\t<member_timeout> " << m_memberTimeout << " </member_timeout> \n";
    out << prefix << "\t<cluster_suspend_threshold> " << m_clusterSuspendThreshold
        << " </cluster_suspend_threshold>\n";
    out << prefix << "\t<timer_active> " << (m_connectionTimer && m_connectionTimer->isActive() ? "true" : "false")
        << " </timer_active>\n";
    out << prefix << "\t<waiting_cluster_update> " << (m_waitingClusterUpdate ? "true" : "false")
        << " </waiting_cluster_update>\n";
    out << prefix << "\t<suspect_members>\n";
    for (const auto& suspect : m_suspects)
        out << prefix << "\t\t<member_id status='" << getSuspectStatus(suspect.second) << "'> "
            << suspect.first.toString() << " </member_id>\n";
    out << prefix << "\t</suspect_members>\n";
    out << prefix << "\t<reconnected_member_ids>\n";
    m_reconnectedIds->streamOut(out, format, indent + 2);
    out << prefix << "\t</reconnected_member_ids>\n";
    out << prefix << "\t<tcp_stats>\n";
    out << prefix << "\t\t<connect_event> " << m_connectEvents << " </connect_event>\n";
    out << prefix << "\t\t<disconnect_event> " << m_disconnectEvents << " </disconnect_event>\n";
    out << prefix << "\t\t<open_connections> " << static_cast<uint32_t>(m_connectEvents - m_disconnectEvents)
        << " </open_connections>\n";
    out << prefix << "\t</tcp_stats>\n";
    out << prefix << "</ConnectionManager>";
}
