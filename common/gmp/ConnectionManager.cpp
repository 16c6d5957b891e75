#include "common/gmp/ConnectionManager.h"

#include "common/ConfigKeys.h"
#include "common/gmp/DiscoveryManager.h"
#include "common/gmp/Gmp.h"
#include "common/gmp/GmpDefaults.h"
#include "common/gmp/MemberManager.h"
#include "common/gmp/metaspace/Group.h"
#include "common/gmp/metaspace/LocalMember.h"
#include "common/gmp/metaspace/RemoteMember.h"
#include "common/gmp/GmpMessageFactory.h"
#include "core/collection/TreeMap.h"
#include "core/system/Log.h"

ConnectionManager::ConnectionManager()
    : m_gmp(nullptr), m_connectEvents(0), m_memberTimeout(MEMBER_TIMEOUT), m_reconnectedIds(new Core::MemberIdSet()) {}

ConnectionManager::~ConnectionManager() = default;

void ConnectionManager::init(Gmp* gmp, Core::Map* configuration) {
    m_gmp = gmp;
    m_memberTimeout = MEMBER_TIMEOUT;
    if (!configuration) return;
    const Core::Value* timeout = configuration->getValue(Core::Value(ConfigKeys::MEMBER_TIMEOUT));
    if (timeout && !timeout->isNone()) m_memberTimeout = timeout->getUint64();
}

Core::Ref<Core::Exception> ConnectionManager::processMessage(const Core::StringValue& name,
                                                             Core::Map* msg, Core::UcConnection*) {
    if (name == Core::StringValue("gmp.metaspace.cluster_update_timer")) return processClusterUpdateTimeout(msg);
    return m_pending.note(name);
}

Core::Ref<Core::Exception> ConnectionManager::processConnectEvent(Core::ConnectEvent* event) {
    if (!event) {
        Core::assertionReport(XQ_FILE, __LINE__, __func__, "connectEvent != __null", false, 0);
        return nullptr;
    }
    ++m_connectEvents;
    if (!event->getConnection())
        Core::assertionReport(XQ_FILE, __LINE__, __func__, "connection != NULL", false, 0);
    return m_pending.note("connect_event");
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
    for (auto it = m_suspects.begin(); it != m_suspects.end(); ++it)
        if (it->getAddress() == ip && it->getPort() == port) return true;
    return false;
}

Core::Ref<Core::Exception> ConnectionManager::processDisconnectEvent(Core::DisconnectEvent*) {
    return m_pending.note("disconnect_event");
}

Core::Ref<Core::Exception> ConnectionManager::suspectedMemberRestarted(MemberDescriptor*) {
    return m_pending.note("suspected_member_restarted");
}

void ConnectionManager::stop() {
    m_suspects.clear();
    m_reconnectedIds->clear();
    m_clusterUpdateAwaited = false;
}

void ConnectionManager::memberReconnected(const Core::MemberId& id) {
    if (!isSuspected(id)) return;
    Group* group = m_gmp ? m_gmp->getGroup() : nullptr;
    const Core::StringValue module = group ? group->getName() : Core::StringValue();
    XQ_LOG(module, Core::LogDefs::INFO, "reconnected to member " << id.toString());
    m_suspects.erase(id);
    m_reconnectedIds->insert(id);
    if (group) {
        Core::Ref<Core::Map> msg = m_gmp->getMessageFactory()->createMemberReconnected(id);
        group->sendToAll(msg.get());
    }
    if (!m_suspects.empty()) return;
    XQ_LOG(module, Core::LogDefs::INFO, "All members reconnected");
    m_reconnectedIds->clear();
    if (m_gmp) m_gmp->getDiscoveryManager()->checkDiscoveryStatus();
}

void ConnectionManager::getClusterInfo(Core::Ref<Core::Map>& info) const {
    info = new Core::TreeMap();
    Group* group = m_gmp ? m_gmp->getGroup() : nullptr;
    if (!group) return;
    for (auto it = m_suspects.begin(); it != m_suspects.end(); ++it) {
        Member* member = group->getMemberById(*it);
        if (!member) continue;
        // Restarted suspects are not told apart until the drop is built.
        info->insert(Core::Value(member->getInfo().str().c_str()), Core::Value("member_waiting"));
    }
}

Core::Ref<Core::Exception> ConnectionManager::handleDisconnects() {
    return m_pending.note("handle_disconnects");
}

Core::Ref<Core::Exception> ConnectionManager::processClusterUpdateTimeout(Core::Map*) {
    Group* group = m_gmp ? m_gmp->getGroup() : nullptr;
    XQ_LOG(group ? group->getName() : Core::StringValue(), Core::LogDefs::FINE, "cluster update timeout");
    m_clusterUpdateAwaited = false;
    if (!m_gmp) return nullptr;
    Core::Ref<Core::Exception> err = m_gmp->getMemberManager()->reformCluster();
    if (err) return XQ_TRACE(err);
    return nullptr;
}
