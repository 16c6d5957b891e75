#include "common/gmp/DiscoveryManager.h"

#include "common/gmp/Gmp.h"
#include "common/gmp/GmpActor.h"
#include "common/gmp/GmpDefaults.h"
#include "common/gmp/MemberManager.h"
#include "common/gmp/metaspace/Group.h"
#include "common/gmp/metaspace/Member.h"
#include "core/collection/TreeMap.h"

DiscoveryManager::DiscoveryManager() : m_gmp(nullptr), m_statusChecks(0) {}

DiscoveryManager::~DiscoveryManager() { stop(); }

void DiscoveryManager::init(Gmp* gmp) {
    m_gmp = gmp;
    Core::Ref<Core::TreeMap> tick(new Core::TreeMap());
    tick->insert(Core::Value("name"), Core::Value("gmp.metaspace.discovery_heartbeat_timeout"));
    m_discoveryHeartbeatTimer = new Core::Timer(gmp->getGmpActor(), tick.get(), 1);
}

void DiscoveryManager::stop() { stopDiscoveryHeartbeat(); }

void DiscoveryManager::addDiscoveryAddress(uint32_t ip, uint16_t port) {
    m_discoveryList.push_back(Address{ip, port});
}

bool DiscoveryManager::isMemberOfDiscoveryList(const Core::MemberId& id) const {
    for (uint64_t i = 0; i < m_discoveryList.size(); ++i)
        if (m_discoveryList[i].ip == id.getAddress() && m_discoveryList[i].port == id.getPort())
            return true;
    return false;
}

void DiscoveryManager::memberApproved(Member* member) {
    Group* group = m_gmp ? m_gmp->getMemberManager()->getGroup() : nullptr;
    if (group && group->getMulticastDiscovery() == 0 && member && member->getDescriptor())
        member->setInDiscoveryList(isMemberOfDiscoveryList(member->getDescriptor()->getMemberId()));
    checkDiscoveryStatus();
}

Core::Ref<Core::Exception> DiscoveryManager::processMessage(const Core::StringValue& name,
                                                            Core::Map*, Core::UcConnection*) {
    return m_pending.note(name);
}

void DiscoveryManager::checkDiscoveryStatus() { ++m_statusChecks; }

Core::Ref<Core::Exception> DiscoveryManager::startDiscoveryHeartbeat() {
    if (!m_discoveryHeartbeatTimer) return nullptr;
    XQ_RETURN_IF_ERROR(m_discoveryHeartbeatTimer->start(DISCOVERY_HEARTBEAT_TIMEOUT, false));
    return nullptr;
}

void DiscoveryManager::stopDiscoveryHeartbeat() {
    if (m_discoveryHeartbeatTimer) m_discoveryHeartbeatTimer->cancel();
}
