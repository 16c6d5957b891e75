#include "common/space/main/NodeManager.h"

#include <cstring>
#include <ostream>

#include "common/gmp/metaspace/RemoteMember.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/LocalSpaceMember.h"
#include "common/space/main/RemoteNode.h"
#include "common/space/main/SpaceStateManager.h"
#include "core/lang/Assert.h"
#include "core/system/Log.h"

using Core::LogDefs;

namespace {

typedef Core::Ref<Core::Exception> Err;

Core::TRef<MemberDescriptor> keyOf(SpaceMemberDescriptor* smd) {
    return Core::TRef<MemberDescriptor>(Core::Ref<MemberDescriptor>::share(smd->getMemberDescriptor()));
}

bool qualifiesAsManager(const Node* node) {
    const SpaceMemberDescriptor::PeerState s = node->getPeerState();
    return s >= SpaceMemberDescriptor::leech_state && s <= SpaceMemberDescriptor::seeder_to_leech_state;
}

bool qualifiesAsSeederManager(const Node* node) {
    const SpaceMemberDescriptor::PeerState s = node->getPeerState();
    return s >= SpaceMemberDescriptor::leech_to_seeder_state &&
           s <= SpaceMemberDescriptor::seeder_to_leech_state;
}

// The n-th qualifying node from the greatest member down, or none.
template <class Pred>
Node* nthFromTop(const NodeManager::NodeMap& map, int n, Pred qualifies) {
    if (map.empty()) return nullptr;
    NodeManager::NodeMap::ConstIter it = map.end();
    do {
        --it;
        Node* node = it.value().get();
        if (qualifies(node) && n-- == 0) return node;
    } while (it != map.begin());
    return nullptr;
}

}  // namespace

NodeManager::NodeManager() = default;

NodeManager::~NodeManager() = default;

void NodeManager::initialize(SpaceComponents* components) {
    m_components = Core::Ref<SpaceComponents>::share(components);
    m_moduleName = components && !components->m_moduleName.isEmpty()
                       ? components->m_moduleName
                       : Core::StringValue::getEmptyString();
    m_isPersisterSpace = components && components->m_kind == SpaceComponents::PERSISTER_SPACE;
    m_isRouterSpace = components && components->m_kind == SpaceComponents::ROUTER_SPACE;
    if (m_isPersisterSpace || m_isRouterSpace) m_spaceStateManager = components->m_servedStateManager;
    m_view = Core::Ref<View>(new View(m_moduleName, "view"));
    SpaceDef* def = components ? components->m_spaceDef.get() : nullptr;
    if (!def) return;
    SpaceDef* served = components->m_servedSpaceDef.get();
    if (m_isPersisterSpace && served && served->getPersistenceType() == SpaceDef::SHARED_NOTHING) {
        m_view->m_distribution = View::LOCAL_DISTRIBUTION;
    } else if (def->getDistributionPolicy() == SpaceDef::NON_DISTRIBUTED) {
        m_view->m_distribution = View::LIST_DISTRIBUTION;
    } else if (def->getDistributionPolicy() == SpaceDef::DISTRIBUTED) {
        m_view->m_distribution = View::RING_DISTRIBUTION;
    }
    if (def->getReplicationCount() == -1) {
        m_view->m_replicationCount = -1;
        m_view->setHostAware(false);
        m_virtualNodeCount = 1;
    } else {
        m_view->m_replicationCount = def->getReplicationCount() + 1;
        m_view->setHostAware(def->isHostAwareReplication());
        m_virtualNodeCount = static_cast<uint32_t>(def->getVirtualNodeCount());
    }
}

Core::Ref<Core::Exception> NodeManager::addNode(SpaceMember* member, SpaceMemberDescriptor* smd) {
    if (!smd || !smd->getMemberDescriptor()) return Err();
    const Core::MemberId& id = smd->getMemberDescriptor()->getMemberId();
    XQ_LOG(m_moduleName, LogDefs::FINER, "add node " << id.toString());
    if (!member || !m_view) return Err();
    if (!dynamic_cast<LocalSpaceMember*>(member)) {
        RemoteMember* remote = dynamic_cast<RemoteMember*>(member->getMember());
        Core::Ref<Node> node(new RemoteNode(smd, remote ? remote->getConnection() : nullptr));
        m_nodes.insert(keyOf(smd), node);
        m_nodesById.insert(id, node);
        if (smd->getPeerState() == SpaceMemberDescriptor::leech_state) {
            m_seederNodes.erase(keyOf(smd));
            if (Err err = m_view->removeSeeder(node.get())) return XQ_TRACE(err);
        } else {
            m_seederNodes.insert(keyOf(smd), node);
            if (Err err = m_view->addSeeder(node.get(), m_virtualNodeCount)) return XQ_TRACE(err);
        }
        updateRemoteClientProxy(node.get());
        afterMemberChange();
        return Err();
    }
    XQ_ASSERT(m_localNode == nullptr);
    m_localNode = Core::Ref<LocalNode>(new LocalNode(smd));
    m_view->m_localNode = m_localNode;
    m_nodes.insert(keyOf(smd), m_localNode);
    m_nodesById.insert(id, m_localNode);
    updateRemoteClientProxy(m_localNode.get());
    PeerChangeProcessor* pcp = m_components ? m_components->m_peerChangeProcessor.get() : nullptr;
    if (pcp)
        if (Err err = pcp->completeJoin()) return XQ_TRACE(err);
    afterMemberChange();
    return Err();
}

Core::Ref<Core::Exception> NodeManager::removeNode(const Core::MemberId& id) {
    Core::Ref<Node>* found = m_nodesById.find(id);
    if (!found) {
        afterMemberChange();
        return Err();
    }
    Core::Ref<Node> node = *found;
    XQ_LOG(m_moduleName, LogDefs::FINER, "remove node " << id.toString());
    Core::TRef<MemberDescriptor> key = keyOf(node->getSpaceMemberDescriptor());
    m_nodes.erase(key);
    m_seederNodes.erase(key);
    m_nodesById.erase(id);
    if (dynamic_cast<LocalNode*>(node.get())) {
        PeerChangeProcessor* pcp = m_components ? m_components->m_peerChangeProcessor.get() : nullptr;
        if (pcp)
            if (Err err = pcp->completeLeave()) return XQ_TRACE(err);
        m_localNode.reset();
    }
    afterMemberChange();
    return Err();
}

Core::Ref<Core::Exception> NodeManager::removeNode(SpaceMemberDescriptor* smd) {
    XQ_LOG(m_moduleName, LogDefs::FINEST, "start");
    if (!smd || !smd->getMemberDescriptor()) return Err();
    if (Err err = removeNode(smd->getMemberDescriptor()->getMemberId())) return XQ_TRACE(err);
    return Err();
}

Core::Ref<Core::Exception> NodeManager::updateNodeConnection(SpaceMember* member,
                                                             SpaceMemberDescriptor* smd) {
    XQ_LOG(m_moduleName, LogDefs::FINEST, "start");
    if (smd && smd->getMemberDescriptor()) {
        const Core::MemberId& id = smd->getMemberDescriptor()->getMemberId();
        Core::Ref<Node>* found = m_nodesById.find(id);
        XQ_LOG(m_moduleName, LogDefs::FINER, "update node connection " << id.toString());
        RemoteNode* node = found ? dynamic_cast<RemoteNode*>(found->get()) : nullptr;
        RemoteMember* remote = member ? dynamic_cast<RemoteMember*>(member->getMember()) : nullptr;
        if (node && remote) node->setUcConnection(remote->getConnection());
    }
    RequestManager* requests = m_components ? m_components->m_requestManager.get() : nullptr;
    if (requests)
        if (Err err = requests->revisitRequests()) return XQ_TRACE(err);
    return Err();
}

void NodeManager::afterMemberChange() {
    // The player and cleaner report their own failures; a member change
    // goes on without them.
    if (m_components && m_components->m_spaceName == "$transaction_logs") updateTransactionLogActors();
}

Core::Ref<Core::Exception> NodeManager::updateTransactionLogActors() {
    SpaceManager* spaces = m_components ? m_components->m_spaceManager.get() : nullptr;
    if (!spaces) return Err();
    const bool active = isLocalSeederManager();
    if (Err err = spaces->getLogPlayer()->activate(active)) return XQ_TRACE(err);
    if (Err err = spaces->getLogCleaner()->activate(active)) return XQ_TRACE(err);
    return Err();
}

Core::Ref<Core::Exception> NodeManager::updateRemoteClientProxy(Node*) { return Err(); }

Node* NodeManager::getNode(const Core::MemberId& id) const {
    const Core::Ref<Node>* found = m_nodesById.find(id);
    return found ? found->get() : nullptr;
}

Node* NodeManager::getManager() const { return nthFromTop(m_nodes, 0, qualifiesAsManager); }

Node* NodeManager::getNextManager() const { return nthFromTop(m_nodes, 1, qualifiesAsManager); }

Node* NodeManager::getSeederManager() const {
    Node* node = nthFromTop(m_seederNodes, 0, qualifiesAsSeederManager);
    if (node)
        XQ_LOG(m_moduleName, LogDefs::FINER,
               "Seeder manager = " << node->getMemberDescriptor()->getMemberId().toString());
    return node;
}

bool NodeManager::isLocal(Node* node) const {
    if (!node || !m_localNode) return false;
    const Core::MemberId& a = node->getMemberDescriptor()->getMemberId();
    const Core::MemberId& b = m_localNode->getMemberDescriptor()->getMemberId();
    return a == b;
}

int32_t NodeManager::replicationCount() const {
    SpaceDef* def = m_components ? m_components->m_spaceDef.get() : nullptr;
    return def ? def->getReplicationCount() : 0;
}

int32_t NodeManager::getMaxInstanceNum() const {
    const int32_t count = replicationCount();
    if (count == -1 || !m_view) return -1;
    const int32_t placeable =
        static_cast<int32_t>(m_view->isHostAware() ? m_view->getHostCounts().size()
                                                   : m_view->getSeederMap().size()) - 1;
    return count < placeable ? count : placeable;
}

int32_t NodeManager::getMinReplicaCount() const {
    const int64_t left = int64_t(replicationCount()) - int64_t(getHostDropCount());
    return left < 0 ? 0 : static_cast<int32_t>(left);
}

Core::StringValue NodeManager::getSeederNames() const {
    std::string text;
    for (NodeMap::ConstIter it = m_seederNodes.begin(); it != m_seederNodes.end(); ++it) {
        const Core::StringValue& name = it.value()->getMemberDescriptor()->getMemberName();
        if (text.empty())
            text = name.str();
        else
            text += "," + name.str();
    }
    return text.empty() ? Core::StringValue::getEmptyString() : Core::StringValue(text);
}

void NodeManager::streamOut(std::ostream& out, Core::Format format, int indent) const {
    auto tab = [&]() -> std::ostream& {
        Core::writeIndent(out, indent);
        return out;
    };
    tab() << "<NodeManager>\n";
    tab() << "\t<module_name> " << m_moduleName << " </module_name>\n";
    tab() << "\t<sequence_num> " << m_sequenceNum << " </sequence_num>\n";
    tab() << "\t<is_accepted>" << (m_isAccepted ? "true" : "false") << "<is_accepted>\n";
    tab() << "\t<is_synched>" << (m_isSynched ? "true" : "false") << "<is_synched>\n";
    tab() << "\t<drop_count>" << m_droppedSeeders.size() << "<drop_count>\n";
    if (m_view) m_view->streamOut(out, format, indent + 1);
    out << "\n";
    tab() << "\t<nodes>\n";
    for (NodeMap::ConstIter it = m_nodes.begin(); it != m_nodes.end(); ++it) {
        const Node* node = it.value().get();
        tab() << "\t\t<" << node->getTypeName() << ">\n";
        tab() << "\t\t\t<member_id> " << node->getMemberDescriptor()->getMemberId().toString()
              << " </member_id>\n";
        tab() << "\t\t\t<peer_role> "
              << SpaceMemberDescriptor::getPeerStateAsString(node->getPeerState()) << " </peer_role>\n";
        tab() << "\t\t</" << node->getTypeName() << ">\n";
    }
    tab() << "\t</nodes>\n";
    tab() << "</NodeManager>";
}
