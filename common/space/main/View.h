#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/space/main/Node.h"
#include "core/algorithms/Cha.h"
#include "core/collection/Vector.h"
#include "core/lang/Exception.h"
#include "core/lang/Ref.h"
#include "core/lang/StringValue.h"

// NO_INSTANCE_NUM: a member holds no copy of the key.
#include "common/space/main/SpaceDefaults.h"

// The seeders of one space on one member and the placement of every key hash
// on them: the route of a key is its owner followed by its replicas. Used on
// the space's actor thread only; routes are built afresh on every call.
class View : public Core::Object {
public:
    enum Distribution : int32_t {
        LOCAL_DISTRIBUTION = 0,
        LIST_DISTRIBUTION = 1,
        RING_DISTRIBUTION = 2,
    };
    // Which peer states a route admits: the placement a role change leads
    // to, the one before it, or settled seeders only.
    enum SeederScope : int32_t { NEW_SCOPE = 0, OLD_SCOPE = 1, STABLE_SCOPE = 2 };

    typedef Core::TMap<Core::TRef<MemberDescriptor>, Core::Ref<Node>> NodeMap;
    typedef Core::TMap<Core::StringValue, uint64_t> HostCounts;

    View(const Core::StringValue& moduleName, const Core::StringValue& name);
    ~View() override;

    void streamOut(std::ostream& out, Core::Format format, int indent) const override;

    void setHostAware(bool on) { m_hostAware = on; }
    bool isHostAware() const { return m_hostAware; }
    // The copy count, or the ring's member count when every seeder copies.
    uint32_t getReplicationCount() const;

    Core::Ref<Core::Exception> addSeeder(Node* node, uint32_t virtualNodeCount);
    Core::Ref<Core::Exception> removeSeeder(Node* node);
    // Drops the members that no longer seed once a view change is complete.
    void completeSeederChange();

    Core::Ref<Core::Vector> getSeeders(uint64_t hash, SeederScope scope, bool settledOnly) const;
    Core::Ref<Core::Vector> getSeeders(uint64_t hash) const {
        return getSeeders(hash, NEW_SCOPE, false);
    }
    Node* getOwner(uint64_t hash) const;
    // Every member that must hold the key while a role change is under way.
    Core::Ref<Core::Vector> getSyncSeeders(uint64_t hash) const;
    uint32_t getInstanceNum(Node* node, uint64_t hash) const;
    // One admission step of a route; true when the node was appended.
    bool insertSeeder(Core::Vector* route, Core::Vector* hosts, Node* node,
                      SeederScope scope) const;

    Core::Ref<View> copy() const;

    const NodeMap& getSeederMap() const { return m_seeders; }
    const HostCounts& getHostCounts() const { return m_hostCounts; }
    const Core::Cha* getCha() const { return m_cha.get(); }

    // Written directly by the node manager.
    Core::Ref<Node> m_localNode;
    int32_t m_distribution = LOCAL_DISTRIBUTION;
    int32_t m_replicationCount = 0;
    uint32_t m_acceptedViewNum = 0;

private:
    Core::StringValue m_moduleName;
    Core::StringValue m_name;
    bool m_hostAware = false;
    HostCounts m_hostCounts;
    NodeMap m_seeders;
    Core::Ref<Core::Cha> m_cha;
};
