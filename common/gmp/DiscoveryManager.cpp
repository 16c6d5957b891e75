#include "common/gmp/DiscoveryManager.h"

#include <cstdlib>
#include <string>

#include "common/CommonErrors.h"
#include "common/ConfigKeys.h"
#include "common/gmp/ConnectionManager.h"
#include "common/gmp/Gmp.h"
#include "common/gmp/GmpActor.h"
#include "common/gmp/GmpDefaults.h"
#include "common/gmp/GmpErrors.h"
#include "common/gmp/GmpMessageFactory.h"
#include "common/gmp/MemberManager.h"
#include "common/gmp/metaspace/Group.h"
#include "common/gmp/metaspace/LocalMember.h"
#include "common/gmp/metaspace/RemoteMember.h"
#include "core/collection/TreeMap.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/Utils.h"
#include "core/system/Log.h"
#include "core/system/NetworkAddress.h"

using Core::LogDefs;
using Core::Ref;
using Core::Value;

namespace {

const char* const DEFAULT_NODE = "0.0.0.0:50000";
const Core::StringValue MODULE;  // the discovery manager logs under the empty module

Ref<Core::Timer> makeTimer(GmpActor* actor, const char* name) {
    Ref<Core::TreeMap> tick(new Core::TreeMap());
    tick->insert(Value("name"), Value(name));
    return Ref<Core::Timer>(new Core::Timer(actor, tick.get(), 1));
}

// This machine's address for an empty host or "0.0.0.0", else the host
// resolved; 0 when it cannot be.
uint32_t resolve(const std::string& host) {
    unsigned int address = 0;
    if (host.empty() || host == "0.0.0.0") {
        if (determineNetworkAddress(&address) != 0) return 0;
        return address;
    }
    std::string copy = host;
    if (getNetworkAddress(&copy[0], &address) != 0) return 0;
    return address;
}

std::string dotted(uint32_t ip) {
    return std::to_string((ip >> 24) & 0xFF) + "." + std::to_string((ip >> 16) & 0xFF) + "." +
           std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF);
}

struct Entry {
    std::string host;
    std::string port;
};

// Entries split at ";" and each at ":"; an empty piece between separators
// counts, a trailing separator gives nothing. The port defaults to 50000.
Core::TVector<Entry> entries(const std::string& list) {
    Core::TVector<Entry> out;
    Core::TVector<std::string> items = Core::Utils::tokenize2(list, ";");
    for (uint64_t i = 0; i < items.size(); ++i) {
        Core::TVector<std::string> parts = Core::Utils::tokenize2(items[i], ":");
        Entry e;
        e.host = parts.size() > 0 ? parts[0] : std::string();
        e.port = parts.size() > 1 && !parts[1].empty() ? parts[1] : std::string("50000");
        out.push_back(e);
    }
    return out;
}

}  // namespace

DiscoveryManager::DiscoveryManager()
    : m_gmp(nullptr),
      m_canBeManager(false),
      m_retryCount(0),
      m_maxRetryCount(-1),
      m_rxBufferSize(RX_BUFFER_SIZE),
      m_statusChecks(0) {}

DiscoveryManager::~DiscoveryManager() {
    if (m_managerDiscoverTimer) m_managerDiscoverTimer->cancel();
    if (m_memberConnectTimer) m_memberConnectTimer->cancel();
    if (m_discoveryHeartbeatTimer) m_discoveryHeartbeatTimer->cancel();
    if (m_managerRediscoveryTimer) m_managerRediscoveryTimer->cancel();
    cleanupConnections();
    cleanupRediscoveryList();
}

bool DiscoveryManager::isMulticast() const {
    Group* group = m_gmp ? m_gmp->getGroup() : nullptr;
    return group && group->getMulticastDiscovery() == 1;
}

MemberDescriptor* DiscoveryManager::localDescriptor() const {
    Group* group = m_gmp ? m_gmp->getGroup() : nullptr;
    LocalMember* local = group ? group->getLocalMember() : nullptr;
    return local ? local->getDescriptor() : nullptr;
}

Core::StringValue DiscoveryManager::configText(const char* key) const {
    const Value* v = m_config ? m_config->getValue(Value(key)) : nullptr;
    return v && v->getString() ? Core::StringValue(v->getString()->c_str()) : Core::StringValue();
}

bool DiscoveryManager::listText(std::string& out) const {
    Core::TVector<std::string> pieces =
        Core::Utils::tokenize(configText(ConfigKeys::GMP_TRANSPORT_URL).str(), "/");
    if (pieces.size() == 1) {
        out = DEFAULT_NODE;
        return true;
    }
    if (pieces.size() == 2) {
        out = pieces[1];
        return true;
    }
    out = DEFAULT_NODE;
    return false;
}

Ref<Core::Exception> DiscoveryManager::init(Gmp* gmp, Core::Map* configuration) {
    m_gmp = gmp;
    m_config = Ref<Core::Map>::share(configuration);
    m_rxBufferSize = RX_BUFFER_SIZE;
    m_maxRetryCount = -1;
    if (m_config) {
        const Value* rx = m_config->getValue(Value(ConfigKeys::RX_BUFFER_SIZE));
        if (rx && !rx->isNone()) m_rxBufferSize = rx->getUint64();
        const Value* timeout = m_config->getValue(Value(ConfigKeys::CONNECT_TIMEOUT));
        if (timeout && !timeout->isNone() && timeout->getInt64() != -1) {
            const int64_t t = timeout->getInt64();
            int64_t count = t / MEMBER_CONNECT_TIMEOUT + (t % MEMBER_CONNECT_TIMEOUT != 0 ? 1 : 0);
            XQ_LOG(MODULE, LogDefs::FINE, "using max retry count " << count);
            if (count == 1) count = 2;
            m_maxRetryCount = static_cast<int32_t>(count);
        }
    }
    GmpActor* actor = gmp->getGmpActor();
    m_managerDiscoverTimer = makeTimer(actor, "gmp.metaspace.manager_discover_timeout");
    m_memberConnectTimer = makeTimer(actor, "gmp.metaspace.member_connect_timeout");
    m_discoveryHeartbeatTimer = makeTimer(actor, "gmp.metaspace.discovery_heartbeat_timeout");
    if (isMulticast()) return nullptr;
    m_managerRediscoveryTimer = makeTimer(actor, "gmp.metaspace.manager_rediscovery_timeout");
    if (!m_config || !m_config->isExist(Value(ConfigKeys::GMP_TRANSPORT_URL))) return nullptr;
    std::string list;
    if (!listText(list))
        return XQ_ERROR(CommonErrors::COMMAND_LINE_ARG_INVALID,
                        "bad unicast discovery argument " + configText(ConfigKeys::GMP_TRANSPORT_URL));
    m_discoveryNodes.clear();
    Core::TVector<Entry> items = entries(list);
    for (uint64_t i = 0; i < items.size(); ++i) {
        const uint32_t ip = resolve(items[i].host);
        const uint16_t port = static_cast<uint16_t>(std::strtoul(items[i].port.c_str(), nullptr, 10));
        m_discoveryNodes.push_back(Address{ip, port});
    }
    return nullptr;
}

Ref<Core::Exception> DiscoveryManager::start() {
    if (isMulticast()) {
        m_canBeManager = true;
        XQ_RETURN_IF_ERROR(startDiscoveryHeartbeat());
        XQ_RETURN_IF_ERROR(startManagerDiscover());
        return nullptr;
    }
    if (!m_config || !m_config->isExist(Value(ConfigKeys::GMP_TRANSPORT_URL))) return nullptr;
    MemberDescriptor* local = localDescriptor();
    const uint32_t localIp = local ? local->getMemberId().getAddress() : 0;
    const uint16_t localPort = local ? local->getMemberId().getPort() : 0;
    std::string list;
    listText(list);
    XQ_LOG(MODULE, LogDefs::FINE, "discovery nodes: [" << list << "]");
    Core::TVector<Entry> items = entries(list);
    for (uint64_t i = 0; i < items.size(); ++i) {
        const Entry& e = items[i];
        const uint32_t ip = resolve(e.host);
        XQ_LOG(MODULE, LogDefs::INFO,
               "discovery " << e.host << ":" << e.port << " resolved to "
                            << dotted(ip ? ip : resolve("")) << ":" << e.port);
        const bool localHost = e.host.empty() || ip == localIp || e.host == "0.0.0.0";
        const bool localPort_ = std::strtoul(e.port.c_str(), nullptr, 10) == localPort;
        if (localHost && localPort_) {
            m_canBeManager = true;
            m_discoveredManagerMd = Ref<MemberDescriptor>::share(local);
        } else {
            connectMember(Core::StringValue(e.host), Core::StringValue(e.port));
        }
    }
    XQ_RETURN_IF_ERROR(startMemberConnect(0));
    return nullptr;
}

Ref<Core::Exception> DiscoveryManager::connectMember(const Core::StringValue& host,
                                                     const Core::StringValue& port) {
    const std::string h = host.str();
    const uint32_t ip = resolve(h);
    if (ip == 0) return nullptr;
    uint16_t portNumber = 0;
    if (!port.isEmpty() && Core::StringValue(port).getString()->toUint16(portNumber) != 0)
        return nullptr;
    Group* group = m_gmp->getGroup();
    Ref<MemberDescriptor> md(new MemberDescriptor(Core::StringValue(), ip, portNumber, 0, 0, 0));
    Ref<RemoteMember> member(new RemoteMember(m_gmp->getGmpActor(), m_gmp->getMessageFactory(),
                                              group, md.get(), group->getUcTransport(),
                                              group->getDispatcher(), m_rxBufferSize));
    member->setEnforceControllerIdentity(true);
    XQ_LOG(MODULE, LogDefs::FINE,
           "Adding member " << dotted(ip) << ":" << portNumber << " to discovery list");
    if (!member->connectNoBlock()) m_discoveryMembers.push_back(member);
    return nullptr;
}

void DiscoveryManager::processRemoteAuthentication(bool& handled, Core::Map* message, RemoteMember** taken) {
    auto usable = [&](const Address& node) -> RemoteMember* {
        for (uint64_t i = 0; i < m_discoveryMembers.size(); ++i) {
            RemoteMember* member = m_discoveryMembers[i].get();
            MemberDescriptor* md = member->getDescriptor();
            if (!md || md->getIp() != node.ip || md->getPort() != node.port) continue;
            if (member->getState() == RemoteMember::disconnected_state ||
                member->getState() == RemoteMember::suspended_lost_state)
                continue;
            return member;
        }
        return nullptr;
    };
    auto offer = [&](RemoteMember* member) {
        Ref<RemoteMember> keep = Ref<RemoteMember>::share(member);
        if (member->receiveAuthentication(message)) return false;
        handled = true;
        if (taken) *taken = member;
        return true;
    };
    for (uint64_t i = 0; i < m_discoveryNodes.size(); ++i)
        if (RemoteMember* member = usable(m_discoveryNodes[i]))
            if (offer(member)) return;
    for (uint64_t i = 0; i < m_discoveryNodes.size(); ++i) {
        const Address& node = m_discoveryNodes[i];
        // A node that already has a usable member was offered the map above;
        // another connection to it would only pile up with each request.
        if (usable(node)) continue;
        const uint64_t before = m_discoveryMembers.size();
        connectMember(Core::StringValue(dotted(node.ip)), Core::StringValue(std::to_string(node.port)));
        if (m_discoveryMembers.size() == before) continue;
        if (offer(m_discoveryMembers[m_discoveryMembers.size() - 1].get())) return;
    }
}

// ---------------------------------------------------------------- rediscovery

Ref<Core::Exception> DiscoveryManager::startManagerRediscovery() {
    XQ_LOG(MODULE, LogDefs::FINEST, "Starting manager rediscovery");
    if (!m_managerRediscoveryTimer) return nullptr;
    if (m_managerRediscoveryTimer->isActive()) m_managerRediscoveryTimer->cancel();
    XQ_RETURN_IF_ERROR(m_managerRediscoveryTimer->start(MANAGER_REDISCOVERY_TIMEOUT, false));
    return nullptr;
}

void DiscoveryManager::stopManagerRediscovery() {
    if (m_managerRediscoveryTimer) m_managerRediscoveryTimer->cancel();
    cleanupRediscoveryList();
}

Ref<Core::Exception> DiscoveryManager::processManagerRediscoverTimeout(Core::Map*) {
    if (!m_gmp || m_gmp->getMemberManager()->getState() == MemberManager::resetting) return nullptr;
    Group* group = m_gmp->getGroup();
    ConnectionManager* cm = m_gmp->getConnectionManager();
    MemberDescriptor* local = localDescriptor();
    const uint32_t localIp = local ? local->getMemberId().getAddress() : 0;
    const uint16_t localPort = local ? local->getMemberId().getPort() : 0;
    for (uint64_t i = 0; i < m_rediscoveryList.size(); ++i) {
        RemoteMember* entry = m_rediscoveryList[i].get();
        MemberDescriptor* md = entry->getDescriptor();
        if (group->getAuthenticatingMember(md)) continue;
        Member* known = group->findMemberByIpPort(md->getIp(), md->getPort());
        if (known && !cm->isSuspected(md->getIp(), md->getPort())) continue;
        MemberDescriptor* receiver = known && known->getDescriptor() ? known->getDescriptor() : md;
        entry->sendRediscoveryMsg(receiver);
    }
    cleanupRediscoveryList();
    for (uint64_t i = 0; i < m_discoveryNodes.size(); ++i) {
        const Address& node = m_discoveryNodes[i];
        if (node.ip == localIp && node.port == localPort) continue;
        if (!group->findMemberByIpPort(node.ip, node.port) || cm->isSuspected(node.ip, node.port))
            contactLostMember(node.ip, node.port);
    }
    checkDiscoveryStatus();
    return nullptr;
}

void DiscoveryManager::contactLostMember(uint32_t ip, uint16_t port) {
    XQ_LOG(MODULE, LogDefs::FINEST, "Trying to contact discovery member IP=" << ip << " port=" << port);
    Group* group = m_gmp->getGroup();
    Ref<MemberDescriptor> md(new MemberDescriptor(Core::StringValue(), ip, port, 0, 0, 0));
    Ref<RemoteMember> member(new RemoteMember(m_gmp->getGmpActor(), m_gmp->getMessageFactory(), group, md.get(),
                                              group->getUcTransport(), group->getDispatcher(), m_rxBufferSize));
    if (RemoteMember* authenticating = dynamic_cast<RemoteMember*>(group->getAuthenticatingMember(md.get()))) {
        // Not while its exchange runs; a stale entry goes, and the node is
        // contacted in the next cycle.
        if (!authenticating->isAuthenticating()) group->removeAuthenticatingMember(md.get(), true);
        return;
    }
    if (member->connectNoBlock()) return;
    XQ_LOG(MODULE, LogDefs::FINEST, "Connection successful to OLD node");
    m_rediscoveryList.push_back(member);
}

void DiscoveryManager::cleanupRediscoveryList() {
    for (uint64_t i = 0; i < m_rediscoveryList.size(); ++i) {
        RemoteMember* member = m_rediscoveryList[i].get();
        member->disconnect();
        member->releaseConnection();
        if (member->getState() != RemoteMember::reconnected_state)
            member->storeState(RemoteMember::disconnected_state);
    }
    m_rediscoveryList.clear();
}

void DiscoveryManager::onDisconnect(Member* member) {
    Ref<RemoteMember> first;
    uint64_t firstIndex = 0;
    for (uint64_t i = 0; i < m_discoveryMembers.size(); ++i) {
        RemoteMember* entry = m_discoveryMembers[i].get();
        if (entry != member) continue;
        entry->setState(RemoteMember::disconnected_state);
        entry->setRole(MemberDescriptor::dropped);
        if (!first) {
            first = m_discoveryMembers[i];
            firstIndex = i;
        }
    }
    if (!first) return;
    first->releaseConnection();
    if (first->getState() != RemoteMember::reconnected_state) first->storeState(RemoteMember::disconnected_state);
    Core::TVector<Ref<RemoteMember>> rest;
    for (uint64_t i = 0; i < m_discoveryMembers.size(); ++i)
        if (i != firstIndex) rest.push_back(m_discoveryMembers[i]);
    m_discoveryMembers = rest;
}

Ref<Core::Exception> DiscoveryManager::cleanupConnections() {
    XQ_LOG(MODULE, LogDefs::FINE, "cleanupConnections");
    for (uint64_t i = 0; i < m_discoveryMembers.size(); ++i) {
        RemoteMember* member = m_discoveryMembers[i].get();
        member->disconnect();
        member->releaseConnection();
        if (member->getState() != RemoteMember::reconnected_state)
            member->storeState(RemoteMember::disconnected_state);
    }
    m_discoveryMembers.clear();
    return nullptr;
}

Ref<Core::Exception> DiscoveryManager::stop() {
    cleanupConnections();
    stopManagerRediscovery();
    stopMemberConnect();
    stopManagerDiscover();
    // Heartbeats left running would make the next multicast start fail.
    stopDiscoveryHeartbeat();
    return nullptr;
}

Ref<Core::Exception> DiscoveryManager::reset(MemberDescriptor* manager) {
    Ref<MemberDescriptor> target = Ref<MemberDescriptor>::share(manager);
    m_discoveredManagerMd.reset();
    m_potentialManagerMd.reset();
    if (isMulticast()) {
        stopManagerDiscover();
        stopDiscoveryHeartbeat();
    } else {
        stopMemberConnect();
        cleanupConnections();
        stopManagerRediscovery();
    }
    if (m_gmp) m_gmp->getMemberManager()->reset(target.get());
    return nullptr;
}

void DiscoveryManager::setDiscoveredManager(MemberDescriptor* md) {
    if (m_discoveredManagerMd.get() != md) m_discoveredManagerMd = Ref<MemberDescriptor>::share(md);
    stopManagerDiscover();
    stopDiscoveryHeartbeat();
    if (m_gmp) m_gmp->getMemberManager()->onDiscoveryComplete(m_discoveredManagerMd.get());
}

void DiscoveryManager::addDiscoveryAddress(uint32_t ip, uint16_t port) {
    m_discoveryNodes.push_back(Address{ip, port});
}

bool DiscoveryManager::isMemberOfDiscoveryList(const Core::MemberId& id) const {
    for (uint64_t i = 0; i < m_discoveryNodes.size(); ++i)
        if (m_discoveryNodes[i].ip == id.getAddress() && m_discoveryNodes[i].port == id.getPort())
            return true;
    return false;
}

bool DiscoveryManager::areAllDiscoveryApproved() const {
    MemberDescriptor* local = localDescriptor();
    const uint32_t localIp = local ? local->getMemberId().getAddress() : 0;
    const uint16_t localPort = local ? local->getMemberId().getPort() : 0;
    Group* group = m_gmp->getGroup();
    for (uint64_t i = 0; i < m_discoveryNodes.size(); ++i) {
        const Address& node = m_discoveryNodes[i];
        if ((node.ip == 0 || node.ip == localIp) && node.port == localPort) continue;
        Member* member = group->findMemberByIpPort(node.ip, node.port);
        if (!member || !member->getDescriptor()) return false;
        const MemberDescriptor::Role role = member->getDescriptor()->getRole();
        if (role == MemberDescriptor::no_role || role == MemberDescriptor::dropped) return false;
        if (m_gmp->getConnectionManager()->isSuspected(member->getDescriptor()->getMemberId()))
            return false;
    }
    return true;
}

RemoteMember* DiscoveryManager::getDiscoveryMember(const Core::MemberId& id) const {
    for (uint64_t i = 0; i < m_discoveryMembers.size(); ++i) {
        RemoteMember* member = m_discoveryMembers[i].get();
        MemberDescriptor* md = member->getDescriptor();
        if (md->getIp() != id.getAddress() || md->getPort() != id.getPort()) continue;
        if (member->getState() == RemoteMember::disconnected_state ||
            member->getState() == RemoteMember::suspended_lost_state)
            continue;
        return member;
    }
    return nullptr;
}

void DiscoveryManager::memberApproved(Member* member) {
    if (!isMulticast() && member && member->getDescriptor())
        member->setInDiscoveryList(isMemberOfDiscoveryList(member->getDescriptor()->getMemberId()));
    checkDiscoveryStatus();
}

void DiscoveryManager::checkDiscoveryStatus() {
    ++m_statusChecks;
    MemberDescriptor* local = localDescriptor();
    if (!local || !m_gmp) return;
    const MemberDescriptor::Role role = local->getRole();
    if (role != MemberDescriptor::member && role != MemberDescriptor::manager) return;
    Group* group = m_gmp->getGroup();
    MemberDescriptor* potential = m_gmp->getConnectionManager()->getPotentialManager(group->getMembers());
    const bool multicast = isMulticast();
    const bool countsAsManager = !multicast && group->getManager() == group->getLocalMember();
    const bool isPotential = potential && potential->compare(local) == 0;
    if (!isPotential && !countsAsManager) {
        if (multicast) stopDiscoveryHeartbeat();
        return;
    }
    if (multicast) {
        if (role != MemberDescriptor::manager && group->getMembers()->size() > 1) {
            XQ_LOG(MODULE, LogDefs::INFO,
                   "Local node is potential manager after loosing connection with manager");
            XQ_LOG(MODULE, LogDefs::FINE, "starting multicast discovery");
        }
        if (role != MemberDescriptor::manager) startDiscoveryHeartbeat();
        return;
    }
    if (areAllDiscoveryApproved()) {
        XQ_LOG(MODULE, LogDefs::FINE, "all discoveries approved");
    } else {
        XQ_LOG(MODULE, LogDefs::FINE, "not all discoveries approved, trying to reach them out");
        if (Ref<Core::Exception> err = startManagerRediscovery()) XQ_LOG(MODULE, LogDefs::FINE, err->toString());
    }
}

Ref<Core::Exception> DiscoveryManager::startMemberConnect(int32_t ms) {
    if (!m_memberConnectTimer) return XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "no timer");
    XQ_RETURN_IF_ERROR(m_memberConnectTimer->start(ms > 0 ? ms : MEMBER_CONNECT_TIMEOUT, false));
    return nullptr;
}

Ref<Core::Exception> DiscoveryManager::startManagerDiscover() {
    if (!m_managerDiscoverTimer) return XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "no timer");
    XQ_RETURN_IF_ERROR(m_managerDiscoverTimer->start(MANAGER_DISCOVER_TIMEOUT, false));
    return nullptr;
}

Ref<Core::Exception> DiscoveryManager::startDiscoveryHeartbeat() {
    if (!m_discoveryHeartbeatTimer)
        return XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "no timer");
    XQ_RETURN_IF_ERROR(m_discoveryHeartbeatTimer->start(DISCOVERY_HEARTBEAT_TIMEOUT, false));
    return nullptr;
}

void DiscoveryManager::stopMemberConnect() {
    if (m_memberConnectTimer) m_memberConnectTimer->cancel();
}

void DiscoveryManager::stopManagerDiscover() {
    if (m_managerDiscoverTimer) m_managerDiscoverTimer->cancel();
}

void DiscoveryManager::stopDiscoveryHeartbeat() {
    if (m_discoveryHeartbeatTimer) m_discoveryHeartbeatTimer->cancel();
}

Ref<Core::Exception> DiscoveryManager::processManagerDiscoverTimeout(Core::Map*) {
    XQ_LOG(MODULE, LogDefs::FINEST, "start");
    MemberManager* mm = m_gmp->getMemberManager();
    if (mm->getState() != MemberManager::joining_state) return nullptr;
    if (m_canBeManager) {
        XQ_LOG(MODULE, LogDefs::FINE, "Discovered no Manager in cluster. Becoming Manager..");
        setDiscoveredManager(localDescriptor());
    } else if (m_discoveredManagerMd) {
        setDiscoveredManager(m_discoveredManagerMd.get());
    } else {
        reset(nullptr);
    }
    return nullptr;
}

Ref<Core::Exception> DiscoveryManager::processMemberConnectTimeout(Core::Map*) {
    MemberManager* mm = m_gmp->getMemberManager();
    if (mm->getState() == MemberManager::resetting) return nullptr;
    XQ_LOG(MODULE, LogDefs::FINE, "Member connect timer expired retry=" << m_retryCount);
    const int32_t n = ++m_retryCount;
    if (n % MAX_CONNECT_RETRY_COUNT == 0) {
        if (m_canBeManager) {
            XQ_LOG(MODULE, LogDefs::FINE, "reached max try count, cleaning connections");
            cleanupConnections();
            XQ_LOG(MODULE, LogDefs::FINE, "can be manager, becoming manager");
            setDiscoveredManager(localDescriptor());
            return nullptr;
        }
        XQ_LOG(MODULE, LogDefs::WARNING,
               "waiting for discovery nodes, retry count [" << n << "], discovery ["
                                                            << configText(ConfigKeys::TRANSPORT_DISCOVERY_URL)
                                                            << "]");
        reset(nullptr);
        return nullptr;
    }
    if (m_maxRetryCount != -1 && n >= m_maxRetryCount) {
        mm->onJoin(XQ_ERROR(GmpErrors::CONNECT_TIMEOUT, "connect timeout"));
        return nullptr;
    }
    if (mm->getState() != MemberManager::joining_state) {
        XQ_LOG(MODULE, LogDefs::FINEST,
               "Member connect timeout received in state="
                   << MemberManager::getStateAsString(mm->getState()));
        return nullptr;
    }
    XQ_LOG(MODULE, LogDefs::FINE, "discovery list " << m_discoveryMembers.size());
    if (m_discoveredManagerMd && m_discoveredManagerMd.get() != localDescriptor()) {
        adoptDiscoveredManager();
        return nullptr;
    }
    if (m_discoveryMembers.size() > 0) {
        bool passedOver = false;
        for (uint64_t i = 0; i < m_discoveryMembers.size(); ++i) {
            RemoteMember* member = m_discoveryMembers[i].get();
            XQ_LOG(MODULE, LogDefs::FINE,
                   "asking manager information to " << member->getDescriptor()->getIpAsStr() << ":"
                                                    << member->getDescriptor()->getPort());
            if (member->isAuthenticating() || member->isPeerAuthenticated()) {
                passedOver = true;
                continue;
            }
            if (Ref<Core::Exception> err = member->sendGetManager())
                XQ_LOG(MODULE, LogDefs::FINEST, err->toString());
        }
        startMemberConnect(passedOver ? MEMBER_DOMAIN_LOGON_TIMEOUT : MEMBER_CONNECT_TIMEOUT);
        return nullptr;
    }
    XQ_LOG(MODULE, LogDefs::FINE, "discovery list size=0");
    if (m_canBeManager) {
        XQ_LOG(MODULE, LogDefs::FINE, "no other members available, and local node can be manager");
        setDiscoveredManager(localDescriptor());
        return nullptr;
    }
    cleanupConnections();
    XQ_LOG(MODULE, LogDefs::WARNING,
           "Waiting for discovery nodes [" << configText(ConfigKeys::TRANSPORT_DISCOVERY_URL)
                                           << "]to come up, restart discovery");
    reset(nullptr);
    return nullptr;
}

Ref<Core::Exception> DiscoveryManager::processDiscoveryHeartbeatTimer(Core::Map*) {
    XQ_RETURN_IF_ERROR(m_gmp->getGroup()->sendDiscoveryHeartbeat());
    XQ_RETURN_IF_ERROR(startDiscoveryHeartbeat());
    return nullptr;
}

Ref<Core::Exception> DiscoveryManager::processMessage(const Core::StringValue& name, Core::Map* msg,
                                                      Core::UcConnection* connection) {
    m_pending.note(name);
    const std::string n = name.str();
    if (n == "gmp.metaspace.get_manager") processGetManager(msg, connection);
    if (n == "gmp.metaspace.get_manager_reply") processGetManagerReply(msg, connection);
    if (n == "gmp.metaspace.discovery_heartbeat") processMcDiscoveryHeartbeat(msg);
    if (n == "gmp.metaspace.manager_discover_timeout") {
        XQ_RETURN_IF_ERROR(processManagerDiscoverTimeout(msg));
    } else if (n == "gmp.metaspace.member_connect_timeout") {
        XQ_RETURN_IF_ERROR(processMemberConnectTimeout(msg));
    } else if (n == "gmp.metaspace.discovery_heartbeat_timeout") {
        XQ_RETURN_IF_ERROR(processDiscoveryHeartbeatTimer(msg));
    } else if (n == "gmp.metaspace.manager_rediscovery_timeout") {
        XQ_RETURN_IF_ERROR(processManagerRediscoverTimeout(msg));
    }
    return nullptr;
}

// ---------------------------------------------------------------- manager inquiry

namespace {

MemberDescriptor* descriptorIn(Core::Map* map, const char* key) {
    const Value* v = map ? map->getValue(Value(key)) : nullptr;
    return v ? dynamic_cast<MemberDescriptor*>(v->getObject()) : nullptr;
}

std::string infoOf(MemberDescriptor* md) { return md ? md->getInfo().str() : std::string(); }

}  // namespace

void DiscoveryManager::setPotentialManager(MemberDescriptor* md) {
    m_potentialManagerMd = Ref<MemberDescriptor>::share(md);
}

void DiscoveryManager::processGetManager(Core::Map* request, Core::UcConnection* connection) {
    if (isMulticast()) {
        XQ_LOG(MODULE, LogDefs::FINEST, "Discarding GetManagerRequest as GMP is multicast");
        return;
    }
    MemberDescriptor* asker = descriptorIn(request, "member_descriptor");
    MemberManager* mm = m_gmp->getMemberManager();
    const MemberManager::State state = mm->getState();
    XQ_LOG(MODULE, LogDefs::FINE,
           "manager info requested from " << infoOf(asker)
                                          << ", my state=" << MemberManager::getStateAsString(state));
    if (!asker || !connection) return;
    Group* group = m_gmp->getGroup();
    const Value key(static_cast<Core::Object*>(group->getName().getString()));
    GmpMessageFactory* factory = m_gmp->getMessageFactory();
    auto replyWithPotential = [&]() {
        XQ_LOG(MODULE, LogDefs::FINE,
               "sending getManagerReply to " << infoOf(asker) << " m_potentialManagerMd ="
                                             << infoOf(m_potentialManagerMd.get()));
        connection->sendMsg(key, Value(factory->createGetManagerReply(m_potentialManagerMd.get())));
    };

    if (state == MemberManager::joining_state) {
        if (isMemberOfDiscoveryList(asker->getMemberId())) {
            MemberDescriptor* local = localDescriptor();
            if (local && local->compare(asker) >= 0) {
                XQ_LOG(MODULE, LogDefs::FINER,
                       "Sending Kill message to remote member IP=" << asker->getIpAsStr()
                                                                   << " port=" << asker->getPort());
                connection->sendMsg(key, Value(factory->createKillMsg()));
                return;
            }
            XQ_LOG(MODULE, LogDefs::FINE, "Killing myself as other member has higher MD");
            stopMemberConnect();
            XQ_LOG(MODULE, LogDefs::FINE,
                   "Other manager with larger MD asked for manager info. Resetting...");
            reset(nullptr);
            return;
        }
        if (m_potentialManagerMd) replyWithPotential();
        return;
    }
    if (state == MemberManager::joined_state) {
        XQ_LOG(MODULE, LogDefs::FINER, "Replied Manager info to " << infoOf(asker));
        Member* manager = group->getManager();
        XQ_LOG(MODULE, LogDefs::FINER,
               "Manager info was " << (manager ? manager->getInfo().str() : std::string()));
        Ref<RemoteMember> member(new RemoteMember(m_gmp->getGmpActor(), factory, group, asker,
                                                  group->getUcTransport(), group->getDispatcher(),
                                                  m_rxBufferSize));
        member->setTransient(true);
        member->setConnection(connection);
        member->storeState(RemoteMember::acquainted_state);
        const bool secure = connection->isSecure();
        LocalMember* local = group->getLocalMember();
        if (secure && !(local && local->isController())) {
            member->sendBadConnection(
                "Illegal secure discovery connection to non-controller node detected");
            member->releaseConnection();
            return;
        }
        if (secure && member->getAuthenticator()) group->addAuthenticatingMember(member.get(), nullptr);
        // Which listener addresses belong to controllers is the authentication
        // layer's to tell; until then every asker is an ordinary requestor.
        MemberDescriptor* potential = m_gmp->getConnectionManager()->getPotentialManager(group->getMembers());
        member->sendGetManagerReply(potential);
        if (!secure) {
            member->releaseConnection();
            if (member->getState() != RemoteMember::reconnected_state)
                member->storeState(RemoteMember::disconnected_state);
        }
        return;
    }
    if (state == MemberManager::manager_discovered_state && m_potentialManagerMd) replyWithPotential();
}

void DiscoveryManager::processGetManagerReply(Core::Map* reply, Core::UcConnection* connection) {
    MemberManager* mm = m_gmp->getMemberManager();
    if (mm->getState() != MemberManager::joining_state) {
        XQ_LOG(MODULE, LogDefs::FINEST,
               "ignoring get manager reply in state "
                   << MemberManager::getStateAsString(mm->getState()));
        return;
    }
    Ref<Core::Object> context = connection ? connection->getContext() : Ref<Core::Object>();
    RemoteMember* member = dynamic_cast<RemoteMember*>(context.get());
    if (!member) {
        XQ_LOG(MODULE, LogDefs::FINEST, "ignoring get manager reply as remote member is null");
        return;
    }
    const bool authInProgress = member->isAuthenticating();
    member->receiveGetManagerReply();
    if (isMulticast()) return;
    MemberDescriptor* manager = descriptorIn(reply, "manager_descriptor");
    XQ_LOG(MODULE, LogDefs::FINE,
           "manager info received as " << infoOf(manager) << ", my state="
                                       << MemberManager::getStateAsString(mm->getState()));
    m_discoveredManagerMd = Ref<MemberDescriptor>::share(manager);
    if (authInProgress) {
        stopMemberConnect();
        startMemberConnect(500);
        return;
    }
    // A manager named by a node is all the join needs: waiting for the next
    // member-connect expiry would only add up to five seconds to every join.
    if (m_discoveredManagerMd && m_discoveredManagerMd.get() != localDescriptor()) adoptDiscoveredManager();
}

void DiscoveryManager::adoptDiscoveredManager() {
    cleanupConnections();
    stopMemberConnect();
    setDiscoveredManager(m_discoveredManagerMd.get());
}

void DiscoveryManager::onCandidateConnected(Core::Connection* connection) {
    if (isMulticast() || !m_gmp || m_gmp->getMemberManager()->getState() != MemberManager::joining_state) return;
    Ref<Core::Object> context = connection ? connection->getContext() : Ref<Core::Object>();
    RemoteMember* member = dynamic_cast<RemoteMember*>(context.get());
    if (!member) return;
    bool candidate = false;
    for (uint64_t i = 0; i < m_discoveryMembers.size() && !candidate; ++i)
        candidate = m_discoveryMembers[i].get() == member;
    // A candidate being authenticated is asked by the timer, as before.
    if (!candidate || member->isAuthenticating() || member->isPeerAuthenticated()) return;
    XQ_LOG(MODULE, LogDefs::FINE,
           "asking manager information to " << member->getDescriptor()->getIpAsStr() << ":"
                                            << member->getDescriptor()->getPort() << " on connect");
    if (Ref<Core::Exception> err = member->sendGetManager()) XQ_LOG(MODULE, LogDefs::FINEST, err->toString());
}

void DiscoveryManager::processMcDiscoveryHeartbeat(Core::Map* heartbeat) {
    if (!isMulticast()) return;
    MemberDescriptor* sender = descriptorIn(heartbeat, "member_descriptor");
    const Value* isMember = heartbeat ? heartbeat->getValue(Value("is_member")) : nullptr;
    XQ_LOG(MODULE, LogDefs::FINER,
           "received discovery HB: " << infoOf(sender) << ", seq="
                                     << (sender ? sender->getSeqNum() : 0));
    if (m_gmp->getMemberManager()->getState() != MemberManager::joining_state) return;
    MemberDescriptor* local = localDescriptor();
    if (!sender || !local) return;
    const int64_t order = sender->compare(local);
    if (order == 0) return;
    if (isMember && isMember->getBool()) {
        m_canBeManager = false;
        setDiscoveredManager(sender);
    } else if (order > 0) {
        m_canBeManager = false;
        stopDiscoveryHeartbeat();
    }
}
