#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/space/main/SpaceDef.h"
#include "common/space/main/SpaceErrors.h"
#include "core/collection/HashMap.h"

namespace {

using Core::Ref;

struct Row {
    const char* field;
    std::function<void(SpaceDef&)> change;
    const char* message;
};

// One row per setting a space may not change; the new definition differs
// from a default one in that setting only.
const Row ROWS[] = {
    {"space_name", [](SpaceDef& d) { d.setSpaceName("Orders"); },
     "space name mismatch, current=orders, other=Orders"},
    {"replication_count", [](SpaceDef& d) { d.setReplicationCount(2); },
     "replication count mismatch, current=0, other=2"},
    {"replication_policy", [](SpaceDef& d) { d.setReplicationPolicy(SpaceDef::SYNC_REPLICATION); },
     "replication policy mismatch, current=1, other=0"},
    {"cache_policy", [](SpaceDef& d) { d.setCachePolicy(SpaceDef::READ_THROUGH); },
     "cache policy mismatch, current=0, other=1"},
    {"persistence_type", [](SpaceDef& d) { d.setPersistenceType(SpaceDef::SHARED_NOTHING); },
     "persistence type mismatch, current=0, other=2"},
    {"persistence_policy", [](SpaceDef& d) { d.setPersistencePolicy(SpaceDef::PERSISTENCE_SYNC); },
     "persistence policy mismatch, current=0, other=1"},
    {"load_policy", [](SpaceDef& d) { d.setLoadPolicy(SpaceDef::LOAD_MANUAL); },
     "load policy mismatch, current=0, other=1"},
    {"min_seeders", [](SpaceDef& d) { d.setMinSeeders(4); },
     "min seeder count mismatch, current=1, other=4"},
    {"distribution_policy", [](SpaceDef& d) { d.setDistributionPolicy(SpaceDef::NON_DISTRIBUTED); },
     "distribution policy mismatch, current=1, other=0"},
    {"is_typed", [](SpaceDef& d) { d.setTyped(true); }, "isTyped mismatch, current=0, other=1"},
    {"forget_old_value", [](SpaceDef& d) { d.setForgetOldValue(true); },
     "forget old value mismatch, current=0, other=1"},
    {"insertion_policy", [](SpaceDef& d) { d.setInsertionPolicy(SpaceDef::INSERT_UNIQUE); },
     "insertion policy mismatch, current=1, other=0"},
    {"insertion_ordering", [](SpaceDef& d) { d.setInsertionOrdering(SpaceDef::ORDER_LIFO); },
     "insertion ordering mismatch, current=0, other=1"},
    {"insertion_ordering_field", [](SpaceDef& d) { d.setInsertionOrderingField("price"); },
     "insertion ordering field mismatch, current=, other=price"},
    {"capacity", [](SpaceDef& d) { d.setCapacity(1000); },
     "capacity mismatch, current=-1, other=1000"},
    {"eviction_policy", [](SpaceDef& d) { d.setEvictionPolicy(SpaceDef::EVICTION_LRU); },
     "eviction policy mismatch, current=0, other=1"},
    {"ttl", [](SpaceDef& d) { d.setTtl(5000); }, "ttl mismatch, current=-1, other=5000"},
    {"lock_wait", [](SpaceDef& d) { d.setLockWait(10); }, "lock wait mismatch, current=0, other=10"},
    {"space_wait", [](SpaceDef& d) { d.setSpaceWait(1); },
     "space wait mismatch, current=60000, other=1"},
    {"write_timeout", [](SpaceDef& d) { d.setWriteTimeout(2); },
     "write timeout mismatch, current=60000, other=2"},
    {"read_timeout", [](SpaceDef& d) { d.setReadTimeout(3); },
     "read timeout mismatch, current=60000, other=3"},
    {"route_timeout", [](SpaceDef& d) { d.setRouteTimeout(4); },
     "route timeout mismatch, current=30000, other=4"},
    {"query_timeout", [](SpaceDef& d) { d.setQueryTimeout(8000000000LL); },
     "query timeout mismatch, current=-1, other=8000000000"},
    {"lock_scope", [](SpaceDef& d) { d.setLockScope(SpaceDef::LOCK_SCOPE_NONE); },
     "lock scope mismatch, current=1, other=0"},
    {"update_transport", [](SpaceDef& d) { d.setUpdateTransport(SpaceDef::MULTICAST); },
     "update transport mismatch, current=0, other=1"},
    {"virtual_node_count", [](SpaceDef& d) { d.setVirtualNodeCount(10); },
     "virtual node count mismatch, current=1000, other=10"},
    {"host_aware_replication", [](SpaceDef& d) { d.setHostAwareReplication(false); },
     "hostAwareReplication mismatch, current=1, other=0"},
    {"is_routed", [](SpaceDef& d) { d.setRouted(true); }, "isRouted mismatch, current=0, other=1"},
    {"query_limit", [](SpaceDef& d) { d.setQueryLimit(5); },
     "queryLimit mismatch, current=10000, other=5"},
};

TEST(SpaceDefCompatibilityTest, EachFixedSettingIsRefusedWithItsOwnMessage) {
    SpaceDef current;
    current.setSpaceName("orders");
    for (const Row& row : ROWS) {
        SCOPED_TRACE(row.field);
        SpaceDef next;
        next.setSpaceName("orders");
        row.change(next);
        Ref<Core::Exception> e = current.isCompatible(&next);
        ASSERT_TRUE(e);
        EXPECT_EQ(SpaceErrors::SPACE_DEF_MISMATCH, e->getRootCause());
        EXPECT_EQ(row.message, e->getRootMsg().str());
        ASSERT_EQ(1u, e->getTraceSize());
        EXPECT_EQ("isCompatible", e->getTrace()[0]->getFunction().str());
        EXPECT_FALSE(e->isNoTrace());
    }
    EXPECT_EQ(29u, sizeof ROWS / sizeof ROWS[0]);
}

TEST(SpaceDefCompatibilityTest, OnlyTheFirstDifferenceInTableOrderIsReported) {
    SpaceDef current;
    SpaceDef next;
    next.setQueryLimit(1);
    next.setReplicationCount(3);
    Ref<Core::Exception> e = current.isCompatible(&next);
    ASSERT_TRUE(e);
    EXPECT_EQ("replication count mismatch, current=0, other=3", e->getRootMsg().str());
}

TEST(SpaceDefCompatibilityTest, SettingsOutsideTheTableMayChange) {
    SpaceDef current;
    current.setSpaceName("orders");
    SpaceDef next;
    next.setSpaceName("orders");
    next.setPersistenceDistributionPolicy(SpaceDef::NON_DISTRIBUTED);
    next.setPhaseCount(4);
    next.setPhaseInterval(1);
    next.setPhaseRatio(50);
    next.setFileSyncInterval(7);
    next.setVersionNum(9);
    // The lock lifetime only governs locks taken from now on.
    next.setLockTtl(1000);
    Ref<Core::HashMap> context(new Core::HashMap());
    context->insert(Core::Value("k"), Core::Value("v"));
    next.setContext(context.get());
    EXPECT_FALSE(current.isCompatible(&next));
    EXPECT_FALSE(next.isCompatible(&current));
}

}  // namespace
