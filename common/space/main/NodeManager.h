#pragma once

#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

#include "common/gmp/SpaceGroup.h"
#include "common/remote/RemoteClientInfo.h"
#include "common/space/listener/ListenerSession.h"
#include "common/space/main/LocalNode.h"
#include "common/space/main/message/SpaceUpdate.h"
#include "common/gmp/Route.h"
#include "core/lang/Blob.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceMember.h"
#include "common/space/main/View.h"
#include "common/space/main/ViewChangeStore.h"
#include "common/space/persister/Persister.h"
#include "common/space/router/Router.h"
#include "common/space/system/SpaceState.h"
#include "core/collection/Map.h"
#include "core/collection/StringList.h"
#include "core/collection/HashMap.h"
#include "core/collection/TreeSet.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/services/basic/MemberId.h"

class SpaceGroupEvent;
class SpaceStateManager;

// The members of one space on one member, as nodes, with the space's view of
// its seeders and the three roles every member derives alike from the same
// nodes: manager, next manager and seeder manager. Runs on the space's actor
// thread only.
class NodeManager : public Core::Object {
public:
    // Nodes in member-descriptor order.
    typedef Core::TMap<Core::TRef<MemberDescriptor>, Core::Ref<Node>> NodeMap;
    typedef Core::TMap<Core::MemberId, Core::Ref<Node>> NodeByIdMap;

    NodeManager();
    ~NodeManager() override;

    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    // Creates the view and sets its placement and copies from the definition.
    void initialize(SpaceComponents* components);

    // A leech leaves the seeders and the view; any other peer state seeds.
    // The local member's node joins the seeders only through a view change.
    Core::Ref<Core::Exception> addNode(SpaceMember* member, SpaceMemberDescriptor* smd);
    Core::Ref<Core::Exception> removeNode(const Core::MemberId& id);
    Core::Ref<Core::Exception> removeNode(SpaceMemberDescriptor* smd);
    // Makes a node a seeder of the view: how the local node becomes one when
    // a view change lets it join.
    Core::Ref<Core::Exception> addSeederNode(Node* node);
    // Hands a reconnected peer's connection to its node.
    Core::Ref<Core::Exception> updateNodeConnection(SpaceMember* member, SpaceMemberDescriptor* smd);

    // The greatest member in peer states 1 to 4, and the second such.
    Node* getManager() const;
    Node* getNextManager() const;
    // The greatest seeder in peer states 2 to 4.
    Node* getSeederManager() const;
    bool isLocalManager() const { return isLocal(getManager()); }
    bool isLocalNextManager() const { return isLocal(getNextManager()); }
    bool isLocalSeederManager() const { return isLocal(getSeederManager()); }

    uint64_t getHostDropCount() const { return m_droppedHosts.size(); }
    uint64_t getSeederDropCount() const { return m_droppedSeeders.size(); }
    // The highest copy number the view can place: -1 when every seeder
    // copies, else the replication count bounded by the seeders (distinct
    // hosts when host-aware) less one.
    int32_t getMaxInstanceNum() const;
    // Replicas still sure to exist after the current drops; never negative.
    int32_t getMinReplicaCount() const;
    // Whether seeders are joining, leaving or being dropped.
    SpaceGroup::SeederState getSeederState() const { return m_seederState; }
    // Only the seeder manager of the replication log space replays and
    // cleans the log on its member.
    Core::Ref<Core::Exception> updateTransactionLogActors();
    // A member's node just added becomes a proxy node of the remote clients
    // that name it among their proxies.
    Core::Ref<Core::Exception> updateRemoteClientProxy(Node* node);

    // Listener sessions, kept on the node of the member that attached the
    // listener (the member its listener id names) and counted per member.
    // A session of a member without a node is not kept.
    void addListenerSession(ListenerSession* session);
    // Lowers the member's count only when a session was removed.
    void removeListenerSession(Core::ResourceId* listenerId);
    uint32_t getListenerCount(const Core::MemberId& id) const;
    // Remote clients that use the space, as nodes of their own.
    void addRemoteClientNode(RemoteClientInfo* info);
    void updateRemoteClientInfo(RemoteClientInfo* info);
    Core::Ref<Core::Exception> removeRemoteClientNode(const Core::MemberId& id);
    // Sends an applied write to every listening member and remote client
    // that is not on the route: one message per node, encoded once.
    Core::Ref<Core::Exception> sendSpaceUpdate(SpaceUpdate* update, Route* route);
    Core::Ref<Core::Exception> sendSpaceUpdateTo(Node* node, SpaceUpdate* update, Core::Ref<Core::Blob>& encoded);
    // Sends an applied write to the listening remote clients connected here.
    Core::Ref<Core::Exception> sendSpaceUpdateToRemoteClients(SpaceUpdate* update);
    // Sends a map to every remote client; stops at the first failure.
    Core::Ref<Core::Exception> sendToRemoteClients(Core::Map* map);
    // Member names of the seeders in member order, joined by ",".
    Core::StringValue getSeederNames() const;

    View* getView() const { return m_view.get(); }
    LocalNode* getLocalNode() const { return m_localNode.get(); }
    const NodeMap& getNodes() const { return m_nodes; }
    const NodeMap& getSeederNodes() const { return m_seederNodes; }
    Node* getNode(const Core::MemberId& id) const;
    uint32_t getVirtualNodeCount() const { return m_virtualNodeCount; }
    bool isPersisterSpace() const { return m_isPersisterSpace; }
    bool isRouterSpace() const { return m_isRouterSpace; }

    // Follows the view cycle of the space: adds, updates and removes nodes,
    // keeps the view numbers and flags, records and judges drops, accepts
    // the view once no write is in progress, and starts and ends the sync.
    Core::Ref<Core::Exception> processSpaceGroupEvent(SpaceGroupEvent* event);
    // Judges the drop just recorded; warns of a possible loss and marks the
    // space's data lost where that applies. Never fails.
    Core::Ref<Core::Exception> processDrop();
    // The last drop judgement: the drop records as processDrop saw them and
    // what it concluded. Kept after the synch empties the records, so the
    // verdict can still be reported once the change is over.
    struct DropVerdict {
        uint32_t viewNum = 0;
        std::vector<std::string> seeders;  // member names, in drop order
        std::vector<std::string> hosts;    // host names, ordered
        bool allHostsDropped = false;
        bool allSeedersDropped = false;
        bool allCopiesLost = false;
        bool possibleLoss = false;         // also set by a drop while loading
    };
    // False until a drop was judged.
    bool getLastDropVerdict(DropVerdict& verdict) const;
    Core::Ref<Core::Exception> acceptView();
    // Tells the remote clients the view number.
    Core::Ref<Core::Exception> sendViewNum();
    void setViewChangeStore(ViewChangeStore* store) { m_store = store; }

    // Load coordination after a restart. The collectors mark the nodes found
    // in a state record's member list (leeches count as done without being
    // listed; marks are never taken back) and tell whether all are done; an
    // absent or empty list gives false. With all done, setLoadOk and
    // setLoaded advance the state record.
    void setLoadOk(bool& all, const std::set<std::string>* memberIds);
    void setLoaded(bool& all, const std::set<std::string>* memberIds);
    void setReset(bool& all, const std::set<std::string>* memberIds);
    void setCompleteReplay(bool& all, const std::set<std::string>* memberIds);
    // Records a node taking part while the space loads or recovers.
    void updateNodeState(Node* node);
    // Records the number of seeders, on the manager.
    void updateSpaceState();
    // Records the persister or router count and starts the local load when
    // this member is the seeder manager of a loading persister space.
    void updatePersistedSpaceState(Node* manager);
    // Hands the current view information to the companion persister space.
    void updatePersisterView();
    void afterLoad();
    Persister* getPersister() const { return m_persister.get(); }
    void setPersister(Persister* persister) { m_persister = Core::Ref<Persister>::share(persister); }
    // The attached router; null when none is. Only the space's actor
    // changes it.
    Router* getRouter() const { return m_router.get(); }
    void setRouter(Router* router) { m_router = Core::Ref<Router>::share(router); }

    // The members' reports of their data-store files, by member name.
    typedef SpaceState::ViewInfoMap LoadViewInfo;
    // Member names grouped by host, ordered by host.
    typedef Core::TMap<Core::StringValue, Core::Ref<Core::StringList>> HostMap;

    // The view information stored with the data-store file; left as it is
    // unless the space is ready and persisted shared-nothing.
    void getCurrentViewInfo(Core::Ref<Core::Map>& info);
    // Chooses the file to load from once every member has reported and
    // records the choice or the data loss in the state record. False while
    // reports are missing, or on data loss.
    void setLoadViewInfo(bool& ok, LoadViewInfo* reports, SpaceState* record);
    // The report of the newest view of the prevailing incarnation; reports
    // that cannot be loaded from are removed from the map.
    Core::Ref<Core::Exception> getLoadInfo(Core::Ref<Core::Map>& info, uint32_t& loadViewNum, bool& ok,
                                           LoadViewInfo* reports, bool ignoreTies);
    // The incarnation most members report; a tie at the top is a conflict
    // unless ties are ignored.
    Core::Ref<Core::Exception> getLoadIncarnation(Core::StringValue& incarnation, bool& ok,
                                                  const LoadViewInfo* reports, bool ignoreTies);
    Core::Ref<Core::Exception> processLoadInfo(Core::Map* info, LoadViewInfo* reports, SpaceState* record);
    Core::Ref<Core::Exception> getLoadException(const std::set<std::string>* shutdownSeeders, Core::Map* info,
                                                SpaceState* record);
    static Core::Ref<Core::Exception> checkForDataloss(const std::set<std::string>* shutdownSeeders,
                                                       const std::set<std::string>* currentSeeders,
                                                       int32_t replicationCount, bool syncing, bool hostAware);
    static void getHostSet(HostMap& hosts, const std::set<std::string>* names);

    // Read and written by the view-change and request components.
    uint32_t m_currentViewNum = 0;
    bool m_isAccepted = true;
    bool m_isSynched = true;
    SpaceGroup::SeederState m_seederState = SpaceGroup::seeder_state_none;
    Core::TVector<Core::MemberId> m_droppedSeeders;
    Core::TSet<Core::StringValue> m_droppedHosts;

private:
    bool isLocal(Node* node) const;
    // Spaces whose updates remote clients get from the manager alone.
    bool isManagerOnlyForClients() const;
    void afterMemberChange();
    int32_t replicationCount() const;
    enum Report { LOAD_OK, LOADED, RESET, COMPLETE_REPLAY };
    void collect(Report report, bool& all, const std::set<std::string>* memberIds);
    SpaceStateManager* ownStateManager() const;
    bool isSystemSpace() const;
    void recordDropVerdict(uint32_t viewNum, bool allHostsDropped, bool allSeedersDropped, bool allCopiesLost,
                           bool possibleLoss);
    bool isPresentForLoad(Node* node, const LoadViewInfo* reports, Core::Map*& report) const;

    Core::Ref<SpaceComponents> m_components;
    Core::StringValue m_moduleName;
    bool m_isPersisterSpace = false;
    bool m_isRouterSpace = false;
    Core::Ref<SpaceStateManager> m_spaceStateManager;
    Core::Ref<View> m_view;
    Core::Ref<LocalNode> m_localNode;
    NodeMap m_nodes;
    NodeMap m_seederNodes;
    NodeByIdMap m_nodesById;
    Core::TMap<Core::MemberId, uint32_t> m_listenerCounts;
    uint32_t m_virtualNodeCount = 1;
    Core::Ref<Persister> m_persister;
    Core::Ref<Router> m_router;
    // Uncounted: the entry store lives with the space.
    ViewChangeStore* m_store = nullptr;

public:
    // Taken from the space-group events.
    Core::StringValue m_incarnation;

private:
    uint32_t m_sequenceNum = 0;
    bool m_hasDropVerdict = false;
    DropVerdict m_lastDrop;
};
