#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/gmp/SpaceGroup.h"
#include "common/space/main/LocalNode.h"
#include "common/space/main/SpaceComponents.h"
#include "common/space/main/SpaceMember.h"
#include "common/space/main/View.h"
#include "core/collection/HashMap.h"
#include "core/collection/TreeSet.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/services/basic/MemberId.h"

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
    // Only the seeder manager of the replication log space replays and
    // cleans the log on its member.
    Core::Ref<Core::Exception> updateTransactionLogActors();
    // Remote clients reached through the member of this node; there are
    // none to update yet.
    Core::Ref<Core::Exception> updateRemoteClientProxy(Node* node);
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

    // Read and written by the view-change and request components.
    uint32_t m_currentViewNum = 0;
    bool m_isAccepted = true;
    bool m_isSynched = true;
    SpaceGroup::SeederState m_seederState = SpaceGroup::seeder_state_none;
    Core::TVector<Core::MemberId> m_droppedSeeders;
    Core::TSet<Core::StringValue> m_droppedHosts;

private:
    bool isLocal(Node* node) const;
    void afterMemberChange();
    int32_t replicationCount() const;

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
    uint32_t m_virtualNodeCount = 1;
    Core::StringValue m_incarnation;
    uint32_t m_sequenceNum = 0;
};
