#include "common/space/main/NodeManager.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <vector>

#include "common/gmp/SpaceGroupEvent.h"
#include "common/gmp/SpaceMemberEvent.h"
#include "common/gmp/metaspace/RemoteMember.h"
#include "common/remote/RemoteClientNode.h"
#include "common/space/main/EntryManager.h"
#include "core/services/transport/base/Msg.h"
#include "core/services/transport/base/SendData.h"
#include "common/space/SpaceManager.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/LocalSpaceMember.h"
#include "common/space/main/RemoteNode.h"
#include "common/space/main/SpaceStateManager.h"
#include "common/space/main/SpaceErrors.h"
#include "core/collection/HashMap.h"
#include "core/collection/StringTokenizer.h"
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
    m_listenerCounts.erase(id);
    if (dynamic_cast<LocalNode*>(node.get())) {
        PeerChangeProcessor* pcp = m_components ? m_components->m_peerChangeProcessor.get() : nullptr;
        if (pcp)
            if (Err err = pcp->completeLeave()) return XQ_TRACE(err);
        m_localNode.reset();
    }
    afterMemberChange();
    return Err();
}

Core::Ref<Core::Exception> NodeManager::addSeederNode(Node* node) {
    if (!node || !m_view) return Err();
    m_seederNodes.insert(keyOf(node->getSpaceMemberDescriptor()), Core::Ref<Node>::share(node));
    if (Err err = m_view->addSeeder(node, m_virtualNodeCount)) return XQ_TRACE(err);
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

// ---- Load coordination after a restart ----

namespace {

bool isLeech(const Node* node) { return node->getPeerState() == SpaceMemberDescriptor::leech_state; }

bool holds(const std::set<std::string>* ids, const Core::MemberId& id) {
    return ids && ids->count(id.toString().str()) != 0;
}

void logError(const Core::StringValue& module, const Core::Ref<Core::Exception>& err) {
    if (err) XQ_LOG(module, LogDefs::INFO, err->toString());
}

std::string textOf(const Core::Map* map, const char* key) {
    const Core::Value* v = map ? map->getValue(Core::Value(key)) : nullptr;
    const Core::String* s = v ? v->getString() : nullptr;
    return s ? std::string(s->c_str()) : std::string();
}

bool boolOf(const Core::Map* map, const char* key) {
    const Core::Value* v = map ? map->getValue(Core::Value(key)) : nullptr;
    return v && v->getBool();
}

uint32_t viewNumOf(const Core::Map* map) {
    const Core::Value* v = map ? map->getValue(Core::Value("view_num")) : nullptr;
    return v ? v->getUint32() : 0;
}

// The texts of a comma-separated list; empty input gives an empty set.
std::set<std::string> splitList(const std::string& text) {
    std::set<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!part.empty()) out.insert(part);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace

SpaceStateManager* NodeManager::ownStateManager() const {
    return m_components ? m_components->m_stateManager : nullptr;
}

bool NodeManager::isSystemSpace() const {
    if (!m_components) return false;
    return m_components->m_kind == SpaceComponents::SYSTEM_SPACE ||
           (!m_components->m_spaceName.isEmpty() && m_components->m_spaceName.str()[0] == '$');
}

void NodeManager::collect(Report report, bool& all, const std::set<std::string>* memberIds) {
    all = false;
    if (!memberIds || memberIds->empty()) return;
    uint64_t done = 0;
    for (NodeMap::Iter it = m_nodes.begin(); it != m_nodes.end(); ++it) {
        Node* node = it.value().get();
        if (isLeech(node)) {
            ++done;
            continue;
        }
        const bool listed = holds(memberIds, node->getMemberDescriptor()->getMemberId());
        const Core::StringValue& name = node->getMemberDescriptor()->getMemberName();
        bool marked = false;
        switch (report) {
            case LOAD_OK:
                if (listed) node->setLoadOk(true);
                marked = node->isLoadOk();
                XQ_LOG(m_moduleName, LogDefs::FINEST, (marked ? "Node loadok " : "node not load ok ") << name);
                break;
            case LOADED:
                if (listed) node->setLoaded(true);
                marked = node->isLoaded();
                XQ_LOG(m_moduleName, LogDefs::FINEST, (marked ? "node loaded " : "node not loaded yet ") << name);
                break;
            case RESET:
                if (listed) node->setReset(true);
                marked = node->isReset();
                break;
            case COMPLETE_REPLAY:
                if (listed) node->setCompleteReplay(true);
                marked = node->isCompleteReplay();
                break;
        }
        if (marked) ++done;
    }
    all = !m_nodes.empty() && done == m_nodes.size();
    if (!all || !m_spaceStateManager) return;
    if (report == LOAD_OK) {
        logError(m_moduleName, m_spaceStateManager->setLoadOk(true, true));
    } else if (report == LOADED) {
        XQ_LOG(m_moduleName, LogDefs::FINEST, "ALL loaded");
        logError(m_moduleName, m_spaceStateManager->setLoaded(true));
    }
}

void NodeManager::setLoadOk(bool& all, const std::set<std::string>* ids) { collect(LOAD_OK, all, ids); }
void NodeManager::setLoaded(bool& all, const std::set<std::string>* ids) { collect(LOADED, all, ids); }
void NodeManager::setReset(bool& all, const std::set<std::string>* ids) { collect(RESET, all, ids); }
void NodeManager::setCompleteReplay(bool& all, const std::set<std::string>* ids) {
    collect(COMPLETE_REPLAY, all, ids);
}

void NodeManager::updateNodeState(Node* node) {
    if (!node || !m_isPersisterSpace || !m_spaceStateManager) return;
    Core::Ref<SpaceState> record = m_spaceStateManager->getSpaceState();
    if (!record) return;
    const Core::MemberId& id = node->getMemberDescriptor()->getMemberId();
    const bool listed = record->m_hasMemberIds && holds(&record->m_memberIds, id);
    if (record->m_state == SpaceState::loading) {
        XQ_LOG(m_moduleName, LogDefs::FINEST, "setting to loaded");
        node->setLoaded(true);
        if (!listed) logError(m_moduleName, m_spaceStateManager->setLoaded(id));
    } else if (record->m_state == SpaceState::recover) {
        node->setReset(true);
        if (!listed) logError(m_moduleName, m_spaceStateManager->setReset(id));
    }
}

void NodeManager::updateSpaceState() {
    SpaceStateManager* state = ownStateManager();
    if (!state || !isLocalManager()) return;
    logError(m_moduleName, state->setNumSeeders(static_cast<int>(m_seederNodes.size())));
}

void NodeManager::updatePersistedSpaceState(Node* manager) {
    if (!m_localNode || !m_spaceStateManager) return;
    const int seeders = static_cast<int>(m_seederNodes.size());
    if (m_isPersisterSpace && isLocalManager())
        logError(m_moduleName, m_spaceStateManager->setNumPersisters(seeders));
    if (m_isRouterSpace && isLocalManager()) logError(m_moduleName, m_spaceStateManager->setNumRouters(seeders));
    if (!m_isPersisterSpace || !m_persister || m_persister->isLoading() || m_persister->isLoadFailed()) return;
    if (!isLocalSeederManager()) return;
    // The manager's own member starts no load: the seeder manager on
    // another member does, so that one member loads per view.
    if (manager && isLocal(manager)) return;
    if (m_spaceStateManager->getState() != SpaceState::loading) return;
    if (SpaceGroup::isSeederStateForDrop(m_seederState)) return;
    XQ_LOG(m_moduleName, LogDefs::INFO, "********** SPACE STATE LOADING **********");
    m_localNode->setLoaded(false);
    m_persister->setLoading(true);
    m_persister->handleLoad(m_components ? m_components->m_actor : nullptr);
}

void NodeManager::updatePersisterView() {
    if (m_isPersisterSpace || isSystemSpace()) return;
    Core::Ref<Core::Map> info;
    getCurrentViewInfo(info);
    const uint32_t accepted = m_view ? m_view->m_acceptedViewNum : 0;
    if (!info) {
        XQ_LOG(m_moduleName, LogDefs::FINE,
               "at view=" << accepted << ", will not update persister view, state not ready");
        return;
    }
    XQ_LOG(m_moduleName, LogDefs::FINE, "at view=" << accepted << ", will update persister file");
    XQ_LOG(m_moduleName, LogDefs::FINE, "updating syncing " << (m_isSynched ? "false" : "true"));
    PersisterSpace* persister = m_components ? m_components->m_persisterSpace.get() : nullptr;
    if (persister) persister->setCurrentViewInfo(info.get());
}

void NodeManager::afterLoad() {
    if (m_isPersisterSpace || isSystemSpace()) return;
    XQ_LOG(m_moduleName, LogDefs::FINEST,
           "updating persister view " << (m_components ? m_components->m_spaceName : Core::StringValue()));
    Core::Ref<Core::Map> info;
    getCurrentViewInfo(info);
    if (!info) return;
    info->insert(Core::Value("cleanup_after_load"), Core::Value(true));
    PersisterSpace* persister = m_components ? m_components->m_persisterSpace.get() : nullptr;
    if (persister) persister->setCurrentViewInfo(info.get());
}

// ---- Load information and data-loss detection ----

void NodeManager::getCurrentViewInfo(Core::Ref<Core::Map>& info) {
    if (!m_components || !m_components->m_persisterSpace || !m_components->m_spaceDef ||
        m_components->m_spaceDef->getPersistenceType() != SpaceDef::SHARED_NOTHING)
        return;
    SpaceStateManager* state = ownStateManager();
    const int32_t current = state ? state->getState() : SpaceState::initial;
    if (current != SpaceState::ready) {
        XQ_LOG(m_moduleName, LogDefs::FINEST,
               "not giving current view info, state=" << SpaceState::getStateAsString(current));
        return;
    }
    const uint32_t accepted = m_view ? m_view->m_acceptedViewNum : 0;
    XQ_LOG(m_moduleName, LogDefs::FINEST,
           "updating view_num=" << m_currentViewNum << ", prepare_view_num=" << accepted << ", state=ready");
    XQ_LOG(m_moduleName, LogDefs::FINEST, "updating syncing " << (m_isSynched ? 1 : 0));
    Core::Ref<Core::Map> map(new Core::HashMap());
    map->insert(Core::Value("name"), Core::Value("space.set_view_num"));
    map->insert(Core::Value("current_view_num"), Core::Value(m_currentViewNum));
    map->insert(Core::Value("prepare_view_num"), Core::Value(accepted));
    map->insert(Core::Value("seeder_list"), Core::Value(getSeederNames().c_str()));
    map->insert(Core::Value("syncing"), Core::Value(!m_isSynched));
    map->insert(Core::Value("inc"), Core::Value(m_incarnation.c_str()));
    info = map;
}

// A leech, or a node already ready to load, is present without a report;
// any other node is present when it has reported.
bool NodeManager::isPresentForLoad(Node* node, const LoadViewInfo* reports, Core::Map*& report) const {
    report = nullptr;
    if (isLeech(node) || node->isLoadOk()) return true;
    if (!reports) return false;
    LoadViewInfo::const_iterator found = reports->find(node->getMemberDescriptor()->getMemberName().str());
    if (found == reports->end()) return false;
    report = dynamic_cast<Core::Map*>(found->second.get());
    return true;
}

Core::Ref<Core::Exception> NodeManager::getLoadIncarnation(Core::StringValue& incarnation, bool& ok,
                                                           const LoadViewInfo* reports, bool ignoreTies) {
    std::map<std::string, uint64_t> tallies;
    uint64_t present = 0;
    for (NodeMap::Iter it = m_nodes.begin(); it != m_nodes.end(); ++it) {
        Core::Map* report = nullptr;
        if (!isPresentForLoad(it.value().get(), reports, report)) continue;
        ++present;
        const std::string inc = textOf(report, "inc");
        if (!inc.empty()) ++tallies[inc];
    }
    ok = !m_nodes.empty() && present == m_nodes.size();
    if (!ok) return Err();
    std::string lines;
    for (const auto& t : tallies) lines += "incarnation_id=" + t.first + ", count=" + std::to_string(t.second) + "\n";
    const std::string* best = nullptr;
    uint64_t bestCount = 0;
    bool tie = false;
    for (const auto& t : tallies) {
        if (!best || t.second > bestCount) {
            best = &t.first;
            bestCount = t.second;
            tie = false;
        } else if (t.second == bestCount) {
            tie = true;
        }
    }
    if (tie && !ignoreTies)
        return XQ_ERROR(SpaceErrors::INCARNATION_CONFLICT,
                        "more than one incarnation with same member count\n" + lines);
    if (best) incarnation = Core::StringValue(*best);
    return Err();
}

Core::Ref<Core::Exception> NodeManager::getLoadInfo(Core::Ref<Core::Map>& info, uint32_t& loadViewNum, bool& ok,
                                                    LoadViewInfo* reports, bool ignoreTies) {
    Core::StringValue incarnation;
    if (Err err = getLoadIncarnation(incarnation, ok, reports, ignoreTies)) return XQ_TRACE(err);
    if (!ok) return Err();
    const std::string chosen = incarnation.isEmpty() ? std::string() : incarnation.str();
    uint64_t present = 0;
    for (NodeMap::Iter it = m_nodes.begin(); it != m_nodes.end(); ++it) {
        Node* node = it.value().get();
        Core::Map* report = nullptr;
        if (!isPresentForLoad(node, reports, report)) continue;
        ++present;
        if (isLeech(node) || node->isLoadOk()) continue;
        if (!report) {
            // A report that is no map cannot be loaded from.
            reports->erase(node->getMemberDescriptor()->getMemberName().str());
            continue;
        }
        const std::string name = node->getMemberDescriptor()->getMemberName().str();
        const uint32_t view = viewNumOf(report);
        if (textOf(report, "inc") != chosen || view == 0) {
            reports->erase(name);
        } else if (view == loadViewNum) {
        } else if (SpaceStateManager::isViewNumAhead(view, loadViewNum)) {
            loadViewNum = view;
            info = Core::Ref<Core::Map>::share(report);
        } else {
            reports->erase(name);
        }
    }
    ok = !m_nodes.empty() && present == m_nodes.size();
    if (!ok) info.reset();
    return Err();
}

Core::Ref<Core::Exception> NodeManager::processLoadInfo(Core::Map* info, LoadViewInfo*, SpaceState* record) {
    const std::set<std::string> before = splitList(textOf(info, "seeder_list"));
    Err err = getLoadException(&before, info, record);
    if (!err) return Err();
    std::string report = err->getRootMsg().str();
    report += "\n\t\tCurrent = " + std::string(getSeederNames().c_str());
    report += "\n\t\tSeeders at shutdown = " + textOf(info, "seeder_list");
    if (err->getRootCause() == SpaceErrors::DATA_LOSS) {
        report += "\n\t\tTo force recovery, issue recover with dataloss option";
        return XQ_ERROR(SpaceErrors::ABORT_LOAD, report);
    }
    return XQ_ERROR(SpaceErrors::NO_FAST_LOAD, report);
}

Core::Ref<Core::Exception> NodeManager::getLoadException(const std::set<std::string>* shutdownSeeders,
                                                         Core::Map* info, SpaceState* record) {
    if (!shutdownSeeders || shutdownSeeders->empty())
        return XQ_ERROR(SpaceErrors::SEEDER_LIST_EMPTY, "seeder_list_empty, old_file");
    const Core::Value* v = info ? info->getValue(Core::Value("space_def")) : nullptr;
    FullSpaceDef* full = v ? dynamic_cast<FullSpaceDef*>(v->getObject()) : nullptr;
    SpaceDef* def = full ? full->getSpaceDef() : nullptr;
    // Without the definition at shutdown nothing tells how many copies there
    // were: judged as if there were none, the safe side.
    const int32_t replication = def ? def->getReplicationCount() : 0;
    const bool hostAware = def && def->isHostAwareReplication();
    const bool syncing = boolOf(info, "syncing");
    std::set<std::string> now;
    for (NodeMap::ConstIter it = m_seederNodes.begin(); it != m_seederNodes.end(); ++it)
        now.insert(it.value()->getMemberDescriptor()->getMemberName().str());
    if (record && record->m_recoveryPolicy == 1) return Err();
    if (Err err = checkForDataloss(shutdownSeeders, &now, replication, syncing, hostAware)) return XQ_TRACE(err);
    return Err();
}

Core::Ref<Core::Exception> NodeManager::checkForDataloss(const std::set<std::string>* before,
                                                         const std::set<std::string>* now, int32_t replication,
                                                         bool syncing, bool hostAware) {
    static const std::set<std::string> none;
    if (!before) before = &none;
    if (!now) now = &none;
    const int64_t copies = replication;
    if (hostAware) {
        HostMap hosts;
        getHostSet(hosts, before);
        const int64_t total = static_cast<int64_t>(hosts.size());
        int64_t complete = 0;
        for (HostMap::ConstIter it = hosts.begin(); it != hosts.end(); ++it) {
            bool all = true;
            const Core::StringList& names = *it.value();
            for (uint64_t i = 0; i < names.size(); ++i)
                if (!now->count(names[i].str())) all = false;
            if (all) ++complete;
        }
        const bool lost = (replication != -1 && (total - copies > complete || complete == 0)) ||
                          (syncing && total > complete);
        if (lost)
            return XQ_ERROR(SpaceErrors::DATA_LOSS, "not_enough_hosts, current = " + std::to_string(complete) +
                                                        ", hosts/seeders at shutdown = " + std::to_string(total));
        return Err();
    }
    const int64_t total = static_cast<int64_t>(before->size());
    int64_t back = 0;
    for (const std::string& name : *before)
        if (now->count(name)) ++back;
    const bool lost = (replication != -1 && back < total - copies) || (syncing && back < total);
    if (lost)
        return XQ_ERROR(SpaceErrors::DATA_LOSS, "not_enough_seeders, current = " + std::to_string(back) +
                                                    ", seeders at shutdown = " + std::to_string(total));
    return Err();
}

void NodeManager::getHostSet(HostMap& hosts, const std::set<std::string>* names) {
    XQ_ASSERT(names != nullptr);
    if (!names) return;
    for (const std::string& name : *names) {
        Core::Ref<Core::StringList> fields = Core::StringTokenizer::tokenize(Core::StringValue(name), ".");
        const uint64_t n = fields ? fields->size() : 0;
        const Core::StringValue host = n >= 2 ? (*fields)[n - 2] : (n == 1 ? (*fields)[0] : Core::StringValue(name));
        Core::Ref<Core::StringList>* list = hosts.find(host);
        if (!list) {
            hosts.insert(host, Core::Ref<Core::StringList>(new Core::StringList()));
            list = hosts.find(host);
        }
        (*list)->push_back(Core::StringValue(name));
    }
}

void NodeManager::setLoadViewInfo(bool& ok, LoadViewInfo* reports, SpaceState* record) {
    ok = false;
    if (!reports || reports->empty() || !record) return;
    const int32_t policy = record->m_recoveryPolicy;
    const bool anyData = policy == 0 || policy == 5;
    Core::Ref<Core::Map> info;
    uint32_t loadViewNum = 0;
    if (Err err = getLoadInfo(info, loadViewNum, ok, reports, anyData)) {
        ok = false;
        const std::string cause = err->getRootCause().str() + ", " + err->getRootMsg().str();
        if (m_spaceStateManager) logError(m_moduleName, m_spaceStateManager->setDataLost(Core::StringValue(cause)));
        return;
    }
    if (!info || !ok) return;
    bool fast = false;
    Core::StringValue cause = Core::StringValue::getEmptyString();
    if (!anyData) {
        Err err = processLoadInfo(info.get(), reports, record);
        if (err && err->getRootCause() == SpaceErrors::ABORT_LOAD) {
            ok = false;
            if (m_spaceStateManager) logError(m_moduleName, m_spaceStateManager->setDataLost(err->getRootMsg()));
            return;
        }
        if (err) {
            cause = err->getRootMsg();
        } else {
            fast = policy != 4;
        }
    }
    if (!m_spaceStateManager) return;
    const uint32_t accepted = m_view ? m_view->m_acceptedViewNum : 0;
    logError(m_moduleName, m_spaceStateManager->setFastLoad(fast, accepted, loadViewNum, info.get(), cause));
}

// ---- Space updates to listening members and remote clients ----

void NodeManager::addListenerSession(ListenerSession* session) {
    ListenerDef* def = session ? session->getListenerDef() : nullptr;
    Core::ResourceId* listenerId = def ? def->getListenerId() : nullptr;
    if (!listenerId) return;
    Node* node = getNode(listenerId->getId());
    if (!node) return;
    node->addListenerSession(session);
    uint32_t* count = m_listenerCounts.find(listenerId->getId());
    if (count)
        ++*count;
    else
        m_listenerCounts.insert(listenerId->getId(), 1);
}

void NodeManager::removeListenerSession(Core::ResourceId* listenerId) {
    if (!listenerId) return;
    Node* node = getNode(listenerId->getId());
    // A repeated remove must not lower the count of the member's other
    // listeners, or updates would stop reaching them.
    if (!node || !node->removeListenerSession(listenerId)) return;
    uint32_t* count = m_listenerCounts.find(listenerId->getId());
    if (!count) return;
    if (*count <= 1)
        m_listenerCounts.erase(listenerId->getId());
    else
        --*count;
}

uint32_t NodeManager::getListenerCount(const Core::MemberId& id) const {
    const uint32_t* count = m_listenerCounts.find(id);
    return count ? *count : 0;
}

void NodeManager::addRemoteClientNode(RemoteClientInfo* info) {
    MemberDescriptor* md = info ? info->getMemberDescriptor() : nullptr;
    if (!md) return;
    if (!getNode(md->getMemberId())) {
        const Core::StringValue space = m_components ? m_components->m_spaceName : Core::StringValue();
        Core::Ref<SpaceMemberDescriptor> smd(
            new SpaceMemberDescriptor(space, md, SpaceMemberDescriptor::remote_client_state));
        Core::Ref<Node> node(new RemoteClientNode(smd.get()));
        m_nodesById.insert(md->getMemberId(), node);
        m_nodes.insert(keyOf(smd.get()), node);
    }
    updateRemoteClientInfo(info);
}

void NodeManager::updateRemoteClientInfo(RemoteClientInfo* info) {
    MemberDescriptor* md = info ? info->getMemberDescriptor() : nullptr;
    RemoteClientNode* client = md ? dynamic_cast<RemoteClientNode*>(getNode(md->getMemberId())) : nullptr;
    if (!client) return;
    client->setConnection(info->getConnection());
    client->setProxyIds(info->getProxyIds());
    std::vector<Core::Ref<Node>> proxies;
    if (Core::MemberIdList* ids = info->getProxyIds()) {
        for (uint64_t i = 0; i < ids->size(); ++i) {
            Node* proxy = getNode((*ids)[i]);
            if (proxy) proxies.push_back(Core::Ref<Node>::share(proxy));
        }
    }
    client->setProxyNodes(std::move(proxies));
    if (Core::Connection* connection = client->getConnection()) {
        Core::Ref<Core::Map> body(new Core::HashMap());
        body->insert(Core::Value("name"), Core::Value("remote.space.set_view_num"));
        body->insert(Core::Value("view_num"), Core::Value(m_view ? m_view->m_acceptedViewNum : 0u));
        // The client asks again when it misses the view number.
        connection->sendMsg(Core::Value::fromString(m_moduleName), Core::Value(body));
    }
}

Core::Ref<Core::Exception> NodeManager::updateRemoteClientProxy(Node* node) {
    if (!node) return Err();
    const Core::MemberId& id = node->getMemberDescriptor()->getMemberId();
    for (NodeMap::Iter it = m_nodes.begin(); it != m_nodes.end(); ++it) {
        RemoteClientNode* client = dynamic_cast<RemoteClientNode*>(it.value().get());
        Core::MemberIdList* ids = client ? client->getProxyIds() : nullptr;
        if (!ids) continue;
        for (uint64_t i = 0; i < ids->size(); ++i) {
            if ((*ids)[i] == id) {
                std::vector<Core::Ref<Node>> proxies = client->getProxyNodes();
                proxies.push_back(Core::Ref<Node>::share(node));
                client->setProxyNodes(std::move(proxies));
                break;
            }
        }
    }
    return Err();
}

Core::Ref<Core::Exception> NodeManager::removeRemoteClientNode(const Core::MemberId& id) {
    if (Err err = removeNode(id)) return XQ_TRACE(err);
    EntryManager* entries = m_components ? m_components->m_entryManager : nullptr;
    if (entries)
        if (Err err = entries->revisitLockedEntries()) return XQ_TRACE(err);
    return Err();
}

bool NodeManager::isManagerOnlyForClients() const {
    if (!m_components) return false;
    const Core::StringValue& name = m_components->m_spaceName;
    return (name == "$members" || name == "$space_members") && !isLocalManager();
}

Core::Ref<Core::Exception> NodeManager::sendSpaceUpdateTo(Node* node, SpaceUpdate* update,
                                                          Core::Ref<Core::Blob>& encoded) {
    if (!node || dynamic_cast<LocalNode*>(node)) return Err();
    Core::Connection* connection = nullptr;
    if (RemoteNode* remote = dynamic_cast<RemoteNode*>(node))
        connection = remote->getUcConnection();
    else if (RemoteClientNode* client = dynamic_cast<RemoteClientNode*>(node))
        connection = client->getConnection();
    if (!connection) return Err();
    if (!encoded) {
        Core::Encoder encoder;
        if (encoder.initialize(128) != 0) return Err();
        Core::Msg(Core::Value::fromString(m_moduleName), Core::Value(static_cast<Core::Object*>(update)))
            .serialize(encoder);
        if (encoder.hasFailed()) return Err();
        const uint32_t length = encoder.getLength();
        encoded = Core::Ref<Core::Blob>(new Core::Blob());
        encoded->giveData(encoder.takeBuffer(), length, Core::Blob::DEALLOC_FREE);
    }
    Core::Ref<Core::SendData> data(new Core::SendData(encoded.get()));
    // A listener that cannot be reached is the membership layer's to notice.
    connection->sendRaw(data.get());
    return Err();
}

Core::Ref<Core::Exception> NodeManager::sendSpaceUpdate(SpaceUpdate* update, Route* route) {
    Core::Tuple* tuple = update ? update->getTuple() : nullptr;
    NodeMap targets;
    auto addTarget = [&](Node* node) {
        Core::TRef<MemberDescriptor> key = keyOf(node->getSpaceMemberDescriptor());
        if (!targets.find(key)) targets.insert(key, Core::Ref<Node>::share(node));
    };
    auto onRoute = [&](Node* node) {
        return route && route->isExist(node->getMemberDescriptor()->getMemberId());
    };
    for (auto it = m_listenerCounts.begin(); it != m_listenerCounts.end(); ++it) {
        Node* node = getNode(it.key());
        if (!node || dynamic_cast<LocalNode*>(node)) continue;
        if (tuple && !node->tupleMatch(tuple)) continue;
        if (RemoteNode* remote = dynamic_cast<RemoteNode*>(node)) {
            if (!onRoute(remote)) addTarget(remote);
        } else if (RemoteClientNode* client = dynamic_cast<RemoteClientNode*>(node)) {
            if (isManagerOnlyForClients()) continue;
            for (const Core::Ref<Node>& proxy : client->getProxyNodes())
                if (dynamic_cast<RemoteNode*>(proxy.get()) && !onRoute(proxy.get())) addTarget(proxy.get());
            addTarget(client);
        }
    }
    Core::Ref<Core::Blob> encoded;
    for (NodeMap::Iter it = targets.begin(); it != targets.end(); ++it)
        sendSpaceUpdateTo(it.value().get(), update, encoded);
    return Err();
}

Core::Ref<Core::Exception> NodeManager::sendSpaceUpdateToRemoteClients(SpaceUpdate* update) {
    if (isManagerOnlyForClients()) return Err();
    Core::Tuple* tuple = update ? update->getTuple() : nullptr;
    Core::Ref<Core::Blob> encoded;
    for (auto it = m_listenerCounts.begin(); it != m_listenerCounts.end(); ++it) {
        RemoteClientNode* client = dynamic_cast<RemoteClientNode*>(getNode(it.key()));
        if (!client || (tuple && !client->tupleMatch(tuple))) continue;
        sendSpaceUpdateTo(client, update, encoded);
    }
    return Err();
}

Core::Ref<Core::Exception> NodeManager::sendToRemoteClients(Core::Map* map) {
    for (NodeMap::Iter it = m_nodes.begin(); it != m_nodes.end(); ++it) {
        RemoteClientNode* client = dynamic_cast<RemoteClientNode*>(it.value().get());
        if (!client) continue;
        if (Err err = client->send(Core::Value::fromString(m_moduleName), Core::Value(static_cast<Core::Object*>(map)),
                                   false, false))
            return XQ_TRACE(err);
    }
    return Err();
}

// ---- Space-group events, views and drops ----

Core::Ref<Core::Exception> NodeManager::processSpaceGroupEvent(SpaceGroupEvent* event) {
    if (!event) return Err();
    // The member events in order; anything else in the list is skipped.
    std::vector<SpaceMemberEvent*> changes;
    if (Core::Vector* list = event->getSpaceMemberEvents())
        for (uint64_t i = 0; i < list->size(); ++i)
            if (auto* c = dynamic_cast<SpaceMemberEvent*>(list->getValueByPos(i)->getObject())) changes.push_back(c);
    XQ_LOG(m_moduleName, LogDefs::FINEST, "start");
    XQ_LOG(m_moduleName, LogDefs::FINER,
           "space_group_state=" << SpaceGroup::getViewStateAsStr(event->getViewState())
                                << ", seeder_state=" << SpaceGroup::getSeederStateAsStr(event->getSeederState())
                                << ", view_num=" << event->getViewNum()
                                << ", isInitial=" << (event->isInitial() ? "true" : "false")
                                << ", events_size=" << changes.size());
    const SpaceGroup::ViewState viewState = event->getViewState();
    PeerChangeProcessor* pcp = m_components ? m_components->m_peerChangeProcessor.get() : nullptr;
    auto describe = [&](const char* prefix, const SpaceMemberEvent* c) {
        SpaceMemberDescriptor* smd = c->getSpaceMemberDescriptor();
        XQ_LOG(m_moduleName, LogDefs::FINER,
               prefix << SpaceMemberEvent::getEventAsString(c->getEvent())
                      << ", view_state=" << SpaceGroup::getViewStateAsStr(viewState) << ", member_id="
                      << (smd && smd->getMemberDescriptor() ? smd->getMemberDescriptor()->getMemberName()
                                                            : Core::StringValue())
                      << ", peer_state=" << SpaceMemberDescriptor::getPeerStateAsString(smd ? smd->getPeerState() : 0)
                      << ", accepted="
                      << SpaceMemberDescriptor::getAcceptStateAsString(smd ? smd->getAcceptState() : 0));
    };

    if (event->isInitial()) {
        XQ_ASSERT(viewState != SpaceGroup::view_accepting);
        m_incarnation = event->getClusterId().isEmpty() ? Core::StringValue::getEmptyString() : event->getClusterId();
        m_view->m_acceptedViewNum = event->getViewNum();
        m_currentViewNum = event->getViewNum();
        m_isAccepted = true;
        m_seederState = event->getSeederState();
        m_isSynched = viewState == SpaceGroup::view_synched;
        for (SpaceMemberEvent* c : changes) {
            describe("initial SME ", c);
            if (Err err = addNode(c->getSpaceMember(), c->getSpaceMemberDescriptor())) return XQ_TRACE(err);
        }
        return Err();
    }

    const SpaceGroup::SeederState previous = m_seederState;
    bool justSynched = false;
    switch (viewState) {
        case SpaceGroup::view_accepting:
            m_isAccepted = false;
            m_isSynched = false;
            m_currentViewNum = m_view->m_acceptedViewNum;
            m_view->m_acceptedViewNum = event->getViewNum();
            m_seederState = event->getSeederState();
            break;
        case SpaceGroup::view_synching:
            m_isAccepted = true;
            m_isSynched = false;
            m_seederState = event->getSeederState();
            break;
        case SpaceGroup::view_synched:
            justSynched = !m_isSynched;
            m_isAccepted = true;
            m_isSynched = true;
            m_seederState = SpaceGroup::seeder_state_none;
            m_currentViewNum = m_view->m_acceptedViewNum;
            break;
        default:
            break;
    }
    PeerChangeProcessor::SyncType syncType = PeerChangeProcessor::NO_SYNC;
    bool removedAny = false;
    NodeByIdMap syncNodes;
    const bool dropping = SpaceGroup::isSeederStateForDrop(m_seederState);

    for (SpaceMemberEvent* c : changes) {
        describe("SME ", c);
        SpaceMemberDescriptor* smd = c->getSpaceMemberDescriptor();
        if (c->getEvent() == SpaceMemberEvent::add_member_event) {
            XQ_ASSERT(viewState != SpaceGroup::view_accepting);
            if (Err err = addNode(c->getSpaceMember(), smd)) return XQ_TRACE(err);
            continue;
        }
        if (!smd || !smd->getMemberDescriptor()) continue;
        const Core::MemberId id = smd->getMemberDescriptor()->getMemberId();
        Core::Ref<Node> node = Core::Ref<Node>::share(getNode(id));
        if (!node) {
            XQ_LOG(m_moduleName, LogDefs::FINE, "no node, member_id=" << id.toString());
            continue;
        }
        node->setSpaceMemberDescriptor(smd);
        const Core::TRef<MemberDescriptor> key = keyOf(smd);
        if (c->getEvent() == SpaceMemberEvent::update_connection_event) {
            if (Err err = updateNodeConnection(c->getSpaceMember(), smd)) return XQ_TRACE(err);
            if (m_store) m_store->retryOutstandingReqs();
        } else if (c->getEvent() == SpaceMemberEvent::remove_member_event) {
            if (viewState == SpaceGroup::view_accepting)
                XQ_LOG(m_moduleName, LogDefs::INFO,
                       "Seeder state: " << SpaceMemberDescriptor::getPeerStateAsString(smd->getPeerState()));
            removeNode(smd);
            if (m_store) m_store->retryDroppedReqs();
            removedAny = true;
        } else if (c->getEvent() == SpaceMemberEvent::update_member_event) {
            if (pcp) pcp->cancelSync();
            if (viewState == SpaceGroup::view_accepting) {
                if (m_seederState == SpaceGroup::seeder_join) {
                    m_seederNodes.insert(key, node);
                    m_view->addSeeder(node.get(), m_virtualNodeCount);
                    if (pcp) pcp->acceptingPeerRoleChange(node.get(), PeerChangeProcessor::SEEDER_JOIN_SYNC);
                } else if (m_seederState == SpaceGroup::seeder_leave) {
                    if (pcp) pcp->acceptingPeerRoleChange(node.get(), PeerChangeProcessor::SEEDER_LEAVE_SYNC);
                } else if (dropping) {
                    if (smd->getPeerState() != SpaceMemberDescriptor::seeder_to_drop_state)
                        XQ_LOG(m_moduleName, LogDefs::INFO,
                               "Seeder state: " << SpaceMemberDescriptor::getPeerStateAsString(smd->getPeerState()));
                    m_droppedSeeders.push_back(id);
                    m_droppedHosts.insert(node->getHostName());
                    m_seederNodes.erase(key);
                    if (Err err = processDrop()) return XQ_TRACE(err);
                }
            } else if (viewState == SpaceGroup::view_synching) {
                if (m_seederState == SpaceGroup::seeder_join) {
                    if (!syncNodes.find(id)) syncNodes.insert(id, node);
                    syncType = PeerChangeProcessor::SEEDER_JOIN_SYNC;
                } else if (m_seederState == SpaceGroup::seeder_leave) {
                    syncType = PeerChangeProcessor::SEEDER_LEAVE_SYNC;
                } else if (dropping) {
                    syncType = PeerChangeProcessor::SEEDER_DROP_SYNC;
                }
            } else if (viewState == SpaceGroup::view_synched) {
                if (previous == SpaceGroup::seeder_join || previous == SpaceGroup::seeder_join_drop) {
                    XQ_ASSERT(smd->getPeerState() == SpaceMemberDescriptor::seeder_state);
                } else if (previous == SpaceGroup::seeder_leave || previous == SpaceGroup::seeder_leave_drop) {
                    m_seederNodes.erase(key);
                    XQ_ASSERT(smd->getPeerState() == SpaceMemberDescriptor::leech_state);
                }
            }
        }
    }

    if (!m_isAccepted) {
        if (!m_droppedSeeders.empty() && m_store) m_store->retryDroppedReqs();
        if (m_store && m_store->hasRequestsInProgress()) {
            XQ_LOG(m_moduleName, LogDefs::FINE, "cannot accept view due to pending reqs " << m_view->m_acceptedViewNum);
        } else if (!m_store || !m_store->isRecovering() || SpaceGroup::isSeederStateForDrop(m_seederState)) {
            if (Err err = acceptView()) return XQ_TRACE(err);
        }
    }

    if (syncType != PeerChangeProcessor::NO_SYNC) {
        RequestManager* requests = m_components ? m_components->m_requestManager.get() : nullptr;
        if (requests) {
            if (Err err = requests->revisitRequests()) return XQ_TRACE(err);
            if (Err err = requests->revisitNoRetryRequests()) return XQ_TRACE(err);
        }
        for (NodeByIdMap::Iter it = syncNodes.begin(); it != syncNodes.end(); ++it) updateNodeState(it.value().get());
        updateSpaceState();
        updatePersistedSpaceState(getManager());
        if (Err err = sendViewNum()) return XQ_TRACE(err);
        if (syncType == PeerChangeProcessor::SEEDER_LEAVE_SYNC && m_localNode &&
            m_localNode->getPeerState() == SpaceMemberDescriptor::leech_state)
            XQ_LOG(m_moduleName, LogDefs::FINEST, "node is already leech, not updating SN file ");
        else
            updatePersisterView();
        if (pcp)
            if (Err err = pcp->startSync(syncType)) return XQ_TRACE(err);
    }

    if (justSynched) {
        m_view->completeSeederChange();
        const SpaceMemberDescriptor::PeerState own = pcp ? pcp->getPeerState() : SpaceMemberDescriptor::no_peer_state;
        const bool roleChanging = own == SpaceMemberDescriptor::leech_to_seeder_state ||
                                  own == SpaceMemberDescriptor::seeder_state ||
                                  own == SpaceMemberDescriptor::seeder_to_leech_state;
        if (roleChanging && m_localNode && m_localNode->getPeerState() == SpaceMemberDescriptor::leech_state)
            XQ_LOG(m_moduleName, LogDefs::FINEST, "node is already leech, not updating SN file ");
        else
            updatePersisterView();
        updateSpaceState();
        if (pcp)
            if (Err err = pcp->completeSync()) return XQ_TRACE(err);
        if (m_store)
            if (Err err = m_store->completeViewSync()) return XQ_TRACE(err);
        m_droppedSeeders.clear();
        m_droppedHosts.clear();
    }

    if (removedAny) {
        // A member invocation whose target has just gone would otherwise
        // wait for its time-out: it fails now, named after that member.
        RequestManager* requests = m_components ? m_components->m_requestManager.get() : nullptr;
        if (requests)
            if (Err err = requests->revisitNoRetryRequests()) return XQ_TRACE(err);
    }
    if (removedAny && m_store) {
        if (Err err = m_store->revisitLockedEntries()) return XQ_TRACE(err);
        if (Err err = m_store->revisitTransactedEntries()) return XQ_TRACE(err);
    }
    return Err();
}

Core::Ref<Core::Exception> NodeManager::processDrop() {
    const int32_t r = replicationCount();
    const bool hostAware = m_view && m_view->isHostAware();
    const uint64_t seeders = m_seederNodes.size();
    std::set<std::string> hosts;
    bool allHostsDropped = false;
    bool allCopiesLost = false;
    if (r != -1) {
        if (hostAware) {
            for (NodeMap::ConstIter it = m_nodes.begin(); it != m_nodes.end(); ++it) {
                const SpaceMemberDescriptor::PeerState s = it.value()->getPeerState();
                if (s == SpaceMemberDescriptor::seeder_state || s == SpaceMemberDescriptor::seeder_to_drop_state)
                    hosts.insert(it.value()->getHostName().str());
            }
            allHostsDropped = m_droppedHosts.size() >= hosts.size();
            allCopiesLost = static_cast<int64_t>(m_droppedHosts.size()) > r;
        } else {
            allCopiesLost = static_cast<int64_t>(m_droppedSeeders.size()) > r;
        }
    }
    const bool allSeedersDropped = seeders == 0;
    const uint32_t viewNum = m_view ? m_view->m_acceptedViewNum : 0;
    XQ_LOG(m_moduleName, LogDefs::FINE,
           "allHostsDropped=" << (allHostsDropped ? "true" : "false") << ", allSeedersDropped="
                              << (allSeedersDropped ? "true" : "false") << ", allCopiesLost="
                              << (allCopiesLost ? "true" : "false") << " at view_num=" << viewNum);
    bool possibleLoss = allHostsDropped || allSeedersDropped || allCopiesLost;
    if (possibleLoss && !isSystemSpace()) {
        if (hostAware) {
            XQ_LOG(m_moduleName, LogDefs::WARNING,
                   (allHostsDropped ? "Possible data loss due to seeder drop, all hosts affected"
                                    : "Possible data loss due to seeder drop, affected_hosts exceeds replication_count")
                       << "\n\tdropped_seeders=" << m_droppedSeeders.size() << "\n\taffected_hosts="
                       << m_droppedHosts.size() << "\n\ttotal_hosts=" << hosts.size() << "\n\treplication_count=" << r);
        } else {
            XQ_LOG(m_moduleName, LogDefs::WARNING,
                   (seeders > 0 ? "Possible data loss due to seeder drop, dropped_seeders exceeds replication_count"
                                : "Possible data loss due to drop of all seeders")
                       << "\n\tdropped_seeders=" << m_droppedSeeders.size() << "\n\treplication_count=" << r);
        }
    }
    SpaceStateManager* state = ownStateManager();
    const bool loading = state && state->getState() == SpaceState::loading;
    if (loading) {
        XQ_LOG(m_moduleName, LogDefs::FINEST, "Setting datalost to true");
        possibleLoss = true;
    }
    SpaceDef* def = m_components ? m_components->m_spaceDef.get() : nullptr;
    const int32_t persistence = def ? def->getPersistenceType() : SpaceDef::NO_PERSISTENCE;
    if (possibleLoss && isLocalManager() && persistence != SpaceDef::NO_PERSISTENCE) {
        // A shared-all cache reloads what it lost from its persister.
        if (persistence == SpaceDef::SHARED_ALL && def->getCapacity() != -1) {
            XQ_LOG(m_moduleName, LogDefs::FINEST, "Capacity set, not setting data lost");
        } else if (state) {
            XQ_LOG(m_moduleName, LogDefs::FINEST, "Setting datalost to true in space_state");
            logError(m_moduleName, state->setDataLost(true, true));
        }
    }
    recordDropVerdict(viewNum, allHostsDropped, allSeedersDropped, allCopiesLost, possibleLoss);
    if (!m_isPersisterSpace && !m_isRouterSpace && persistence == SpaceDef::SHARED_NOTHING && loading) {
        XQ_LOG(m_moduleName, LogDefs::FINE, "Aborting load");
        PersisterSpace* persister = m_components ? m_components->m_persisterSpace.get() : nullptr;
        if (persister)
            persister->abortLoad();
        else
            XQ_LOG(m_moduleName, LogDefs::WARNING, "invalid persister_space");
    }
    return Err();
}

void NodeManager::recordDropVerdict(uint32_t viewNum, bool allHostsDropped, bool allSeedersDropped,
                                    bool allCopiesLost, bool possibleLoss) {
    DropVerdict v;
    v.viewNum = viewNum;
    // The dropped nodes are out of the seeders but still nodes here.
    for (const Core::MemberId& id : m_droppedSeeders) {
        Node* node = getNode(id);
        v.seeders.push_back(node && node->getMemberDescriptor() ? node->getMemberDescriptor()->getMemberName().str()
                                                                : id.toString().str());
    }
    for (const Core::StringValue& host : m_droppedHosts) v.hosts.push_back(host.isEmpty() ? std::string() : host.str());
    std::sort(v.hosts.begin(), v.hosts.end());
    v.allHostsDropped = allHostsDropped;
    v.allSeedersDropped = allSeedersDropped;
    v.allCopiesLost = allCopiesLost;
    v.possibleLoss = possibleLoss;
    m_lastDrop = std::move(v);
    m_hasDropVerdict = true;
}

bool NodeManager::getLastDropVerdict(DropVerdict& verdict) const {
    if (m_hasDropVerdict) verdict = m_lastDrop;
    return m_hasDropVerdict;
}

Core::Ref<Core::Exception> NodeManager::acceptView() {
    PeerChangeProcessor* pcp = m_components ? m_components->m_peerChangeProcessor.get() : nullptr;
    if (!pcp) return Err();
    if (Err err = pcp->acceptView()) return XQ_TRACE(err);
    return Err();
}

Core::Ref<Core::Exception> NodeManager::sendViewNum() {
    Core::Ref<Core::Map> body(new Core::HashMap());
    body->insert(Core::Value("name"), Core::Value("remote.space.set_view_num"));
    body->insert(Core::Value("view_num"), Core::Value(m_view ? m_view->m_acceptedViewNum : 0u));
    if (Err err = sendToRemoteClients(body.get())) return XQ_TRACE(err);
    return Err();
}
