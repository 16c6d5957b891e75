#include "common/gmp/ConnectionManager.h"

#include "common/ConfigKeys.h"
#include "common/gmp/Gmp.h"
#include "common/gmp/GmpDefaults.h"
#include "common/gmp/MemberManager.h"
#include "common/gmp/metaspace/Group.h"
#include "common/gmp/metaspace/LocalMember.h"
#include "common/gmp/metaspace/RemoteMember.h"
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
                                                             Core::Map*, Core::UcConnection*) {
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

Core::Ref<Core::Exception> ConnectionManager::processDisconnectEvent(Core::DisconnectEvent* event) {
    // Authentications waiting on a controller whose link dropped fail now.
    Core::Connection* connection = event ? event->getConnection().get() : nullptr;
    RemoteMember* member = connection ? dynamic_cast<RemoteMember*>(connection->getContext().get()) : nullptr;
    if (member && member->getDescriptor() && m_gmp && m_gmp->getMemberManager())
        m_gmp->getMemberManager()->failRemoteAuthentications(
            member->getDescriptor()->getIp(), member->getDescriptor()->getPort(), "controller link dropped");
    return m_pending.note("disconnect_event");
}

Core::Ref<Core::Exception> ConnectionManager::suspectedMemberRestarted(MemberDescriptor*) {
    return m_pending.note("suspected_member_restarted");
}
