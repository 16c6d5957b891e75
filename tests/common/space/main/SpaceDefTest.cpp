#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "common/space/main/SpaceDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/TreeMap.h"
#include "core/lang/Decoder.h"
#include "core/lang/Encoder.h"
#include "support/Wire.h"

namespace {

using Core::Ref;

// Builds an expected encoding item by item (big-endian, as the wire has it).
class Bytes {
public:
    Bytes& header(const std::string& name) {
        tag(16);
        be(name.size() + 1, 4);
        m_bytes += name;
        m_bytes += '\0';
        return *this;
    }
    Bytes& i32(int32_t v) { return tag(4).be(static_cast<uint32_t>(v), 4); }
    Bytes& i64(int64_t v) { return tag(5).be(static_cast<uint64_t>(v), 8); }
    Bytes& flag(bool v) { return tag(1).be(v ? 1 : 0, 1); }
    Bytes& str(const std::string& text) {
        tag(14).be(text.size() + 1, 4);
        m_bytes += text;
        m_bytes += '\0';
        return *this;
    }
    Bytes& none() { return tag(0); }
    Bytes& end() { return tag(17); }
    Bytes& raw(const std::string& bytes) {
        m_bytes += bytes;
        return *this;
    }
    const std::string& get() const { return m_bytes; }

private:
    Bytes& tag(int t) {
        m_bytes += static_cast<char>(t);
        return *this;
    }
    Bytes& be(uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) m_bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    std::string m_bytes;
};

// Members 1 to 26 of a default definition, with the name and capacity given.
Bytes membersBeforeContext(const std::string& name, int64_t capacity) {
    Bytes b;
    b.header("SpaceDef").str(name);
    b.i32(0).i32(1).i32(0).i32(0).i32(1).i32(0).i32(1).i32(1).i32(1);  // replication count..distribution
    b.flag(false).i32(1).i32(0).str("");                              // is_typed..ordering field
    b.i64(capacity).i32(0).i64(-1).i64(0).i64(-1);                    // capacity..lock_ttl
    b.i64(60000).i64(60000).i64(60000).i32(0).i32(-1).i64(200).i32(1000);
    return b;
}

// Members 28 to 37 of a default definition.
Bytes& defaultMembersAfterContext(Bytes& b) {
    b.flag(false).i32(0).i32(0).flag(true).flag(false).i32(100);
    return b.i64(10000).i64(-1).i64(10000).i64(30000);
}

using TestWire::encode;

std::string dump(const Core::Object& object, int indent = 0) {
    std::ostringstream out;
    object.streamOut(out, Core::FORMAT_COMPACT, indent);
    return out.str();
}

// A definition as a decoder makes it: by name through the type registry.
Ref<SpaceDef> fromRegistry() {
    Ref<SpaceDef> def = Core::ref_cast<SpaceDef>(Core::Factory::create("SpaceDef"));
    EXPECT_TRUE(def);
    return def;
}

const char* const DEFAULT_DUMP =
    "<SpaceDef>\n"
    "\t<space_name>  </space_name>\n"
    "\t<replication_count> 0 </replication_count>\n"
    "\t<cache_policy> read-write through </cache_policy>\n"
    "\t<replication_policy> async </replication_policy>\n"
    "\t<persistence_type> none </persistence_type>\n"
    "\t<persistence_policy> none </persistence_policy>\n"
    "\t<persistence_distribution_policy> distributed </persistence_distribution_policy>\n"
    "\t<load_policy> auto </load_policy>\n"
    "\t<min_seeders> 1 </min_seeders>\n"
    "\t<distribution_policy> distributed </distribution_policy>\n"
    "\t<is_typed> false </is_typed>\n"
    "\t<forget_old_value> false </forget_old_value>\n"
    "\t<insertion_policy> replace </insertion_policy>\n"
    "\t<insertion_ordering> fifo </insertion_ordering>\n"
    "\t<insertion_ordering_field>  </insertion_ordering_field>\n"
    "\t<capacity> -1 </capacity>\n"
    "\t<eviction_policy> none </eviction_policy>\n"
    "\t<ttl> -1 </ttl>\n"
    "\t<lock_wait> 0 </lock_wait>\n"
    "\t<lock_ttl> -1 </lock_ttl>\n"
    "\t<space_wait> 60000 </space_wait>\n"
    "\t<write_timeout> 60000 </write_timeout>\n"
    "\t<route_timeout> 30000 </route_timeout>\n"
    "\t<read_timeout> 60000 </read_timeout>\n"
    "\t<query_timeout> -1 </query_timeout>\n"
    "\t<lock_scope> thread </lock_scope>\n"
    "\t<update_transport> unicast </update_transport>\n"
    "\t<phase_count> -1 </phase_count>\n"
    "\t<phase_interval> 200 </phase_interval>\n"
    "\t<virtual_node_count> 1000 </virtual_node_count>\n"
    "\t<version_num> 0 </version_num>\n"
    "\t<host_aware_replication> 1 </host_aware_replication>\n"
    "\t<is_routed> 0 </is_routed>\n"
    "\t<phase_ratio> 100 </phase_ratio>\n"
    "\t<query_limit> 10000 </query_limit>\n"
    "\t<file_sync_interval> 10000 </file_sync_interval>\n"
    "</SpaceDef>";

TEST(SpaceDefTest, DefaultEncodesMemberForMemberAndReadsBackAsAClone) {
    SpaceDef def;
    Bytes expected = membersBeforeContext("", -1);
    expected.none();
    defaultMembersAfterContext(expected).end();
    const std::string bytes = encode(def);
    ASSERT_EQ(expected.get(), bytes);

    Ref<SpaceDef> read = fromRegistry();
    read->setCapacity(5);  // the reader must overwrite what the object holds
    Core::Decoder d(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(0, read->deserialize(d));
    EXPECT_EQ(bytes.size(), d.getPosition());
    EXPECT_TRUE(def.isClone(read.get()));
    EXPECT_EQ(-1, read->getCapacity());
    EXPECT_EQ(nullptr, read->getContext());
}

TEST(SpaceDefTest, DefaultDumpListsEverySettingInOrderAtAnyIndentation) {
    SpaceDef def;
    EXPECT_EQ(DEFAULT_DUMP, dump(def));

    // Level 2: every line of the level-0 dump behind two more tabs.
    std::string indented;
    std::istringstream lines(DEFAULT_DUMP);
    for (std::string line; std::getline(lines, line);) {
        if (!indented.empty()) indented += '\n';
        indented += "\t\t" + line;
    }
    EXPECT_EQ(indented, dump(def, 2));
}

TEST(SpaceDefTest, EverySettingAndTheContextSurviveTheSerialisedForm) {
    // Distinct values everywhere, so that two members read in swapped order
    // or into the wrong field cannot go unnoticed.
    SpaceDef def;
    def.setSpaceName("orders");
    def.setReplicationCount(2);
    def.setReplicationPolicy(SpaceDef::SYNC_REPLICATION);
    def.setPersistenceType(SpaceDef::SHARED_ALL);
    def.setPersistencePolicy(SpaceDef::PERSISTENCE_ASYNC);
    def.setCachePolicy(SpaceDef::WRITE_THROUGH);
    def.setPersistenceDistributionPolicy(SpaceDef::ADDRESSED);
    def.setLoadPolicy(SpaceDef::LOAD_MANUAL);
    def.setLockScope(SpaceDef::LOCK_SCOPE_PROCESS);
    def.setEvictionPolicy(SpaceDef::EVICTION_LRU);
    def.setMinSeeders(3);
    def.setDistributionPolicy(SpaceDef::NON_DISTRIBUTED);
    def.setTyped(true);
    def.setForgetOldValue(true);
    def.setInsertionPolicy(SpaceDef::INSERT_MULTIPLE);
    def.setInsertionOrdering(SpaceDef::ORDER_FIELD_DESCENDING);
    def.setInsertionOrderingField("created");
    def.setCapacity(11);
    def.setTtl(12);
    def.setLockWait(13);
    def.setLockTtl(14);
    def.setSpaceWait(15);
    def.setWriteTimeout(16);
    def.setRouteTimeout(17);
    def.setReadTimeout(18);
    def.setQueryTimeout(19);
    def.setUpdateTransport(SpaceDef::MULTICAST);
    def.setPhaseCount(20);
    def.setPhaseInterval(21);
    def.setVirtualNodeCount(22);
    def.setVersionNum(23);
    def.setHostAwareReplication(false);
    def.setRouted(true);
    def.setPhaseRatio(24);
    def.setQueryLimit(25);
    def.setFileSyncInterval(26);
    Ref<Core::HashMap> context(new Core::HashMap());
    context->insert(Core::Value("owner"), Core::Value("billing"));
    def.setContext(context.get());

    Ref<SpaceDef> copy = Core::ref_cast<SpaceDef>(def.clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(encode(def), encode(*copy));
    EXPECT_EQ(dump(def), dump(*copy));
    EXPECT_EQ(17, copy->getRouteTimeout());
    EXPECT_EQ(19, copy->getQueryTimeout());
    EXPECT_EQ(23, copy->getVersionNum());
    ASSERT_NE(nullptr, copy->getContext());
    EXPECT_NE(context.get(), copy->getContext());
    EXPECT_STREQ("billing", copy->getContext()->getValue(Core::Value("owner"))->getString()->c_str());
}

TEST(SpaceDefTest, ShortFormFromAnOlderWriterKeepsTheDefaultsOfTheMissingMembers) {
    // Ends where the context is due.
    const std::string bytes = membersBeforeContext("short", 500).end().get();
    Ref<SpaceDef> read = fromRegistry();
    Core::Decoder d(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(0, read->deserialize(d));
    EXPECT_EQ(bytes.size(), d.getPosition());

    EXPECT_EQ("short", read->getSpaceName().str());
    EXPECT_EQ(500, read->getCapacity());
    EXPECT_EQ(nullptr, read->getContext());
    EXPECT_EQ(30000, read->getRouteTimeout());
    EXPECT_EQ(10000, read->getQueryLimit());
    EXPECT_EQ(-1, read->getQueryTimeout());
    EXPECT_EQ(10000, read->getFileSyncInterval());
    EXPECT_EQ(100, read->getPhaseRatio());
    EXPECT_TRUE(read->isHostAwareReplication());
    EXPECT_EQ(SpaceDef::READ_WRITE_THROUGH, read->getCachePolicy());
}

TEST(SpaceDefTest, LongFormFromANewerWriterIsSkippedToItsOwnEnd) {
    // Two appended members, one a nested object with an end of its own, and
    // an item after the definition that the reader must not touch.
    Bytes b = membersBeforeContext("long", -1);
    b.none();
    defaultMembersAfterContext(b);
    b.i32(77).header("Future").str("x").end();
    b.end();
    const size_t objectEnd = b.get().size();
    b.i32(99);

    SpaceDef read;
    Core::Decoder d(b.get().data(), static_cast<uint32_t>(b.get().size()));
    ASSERT_EQ(0, read.deserialize(d));
    EXPECT_EQ(objectEnd, d.getPosition());
    EXPECT_EQ("long", read.getSpaceName().str());
    EXPECT_EQ(30000, read.getRouteTimeout());
    int32_t next = 0;
    EXPECT_EQ(0, d.readInt32(next));
    EXPECT_EQ(99, next);
}

TEST(SpaceDefTest, WronglyTaggedMembersAndHeadersFail) {
    Ref<Core::TreeMap> treeContext(new Core::TreeMap());
    const std::string treeMap = encode(*treeContext);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"string where the replication count is due",
         Bytes().header("SpaceDef").str("s").str("2").end().get()},
        {"int64 where an int32 is due",
         Bytes().header("SpaceDef").str("s").i64(2).end().get()},
        {"int32 where the name is due", Bytes().header("SpaceDef").i32(1).end().get()},
        {"context with a tag above the end tag",
         membersBeforeContext("s", -1).raw("\x12").end().get()},
        {"context that is not a hash map", membersBeforeContext("s", -1).raw(treeMap).end().get()},
        {"another type name", Bytes().header("SpaceDefX").end().get()},
        {"end tag in place of the object", Bytes().end().get()},
        {"bytes stop inside the object", membersBeforeContext("s", -1).get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpaceDef read;
        Core::Decoder d(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        EXPECT_EQ(-1, read.deserialize(d));
    }
}

TEST(SpaceDefTest, CloneTestIgnoresOnlyDistributionOfPersistenceContextAndVersion) {
    SpaceDef a;
    SpaceDef b;
    b.setPersistenceDistributionPolicy(SpaceDef::NON_DISTRIBUTED);
    b.setVersionNum(4);
    Ref<Core::HashMap> context(new Core::HashMap());
    context->insert(Core::Value("k"), Core::Value(1));
    b.setContext(context.get());
    EXPECT_TRUE(a.isClone(&b));

    const std::function<void(SpaceDef&)> changes[] = {
        [](SpaceDef& d) { d.setSpaceName("Space"); },
        [](SpaceDef& d) { d.setLockTtl(5); },
        [](SpaceDef& d) { d.setPhaseCount(3); },
        [](SpaceDef& d) { d.setFileSyncInterval(1); },
        [](SpaceDef& d) { d.setInsertionOrderingField("f"); },
    };
    for (const auto& change : changes) {
        SpaceDef c;
        change(c);
        EXPECT_FALSE(a.isClone(&c)) << dump(c);
    }
    // Same letters, other case: a different name.
    SpaceDef lower;
    lower.setSpaceName("space");
    SpaceDef upper;
    upper.setSpaceName("SPACE");
    EXPECT_FALSE(lower.isClone(&upper));
}

TEST(SpaceDefTest, ValuesOutsideAnEnumerationDumpWithTheFallbackText) {
    struct Case {
        const char* tag;
        std::function<void(SpaceDef&)> set;
        const char* text;
    };
    const Case cases[] = {
        {"replication_policy", [](SpaceDef& d) { d.setReplicationPolicy(SpaceDef::ReplicationPolicy(7)); }, "unknown_policy"},
        {"persistence_type", [](SpaceDef& d) { d.setPersistenceType(SpaceDef::PersistenceType(7)); }, "unknown_type"},
        {"persistence_policy", [](SpaceDef& d) { d.setPersistencePolicy(SpaceDef::PersistencePolicy(-1)); }, "unknown_policy"},
        {"cache_policy", [](SpaceDef& d) { d.setCachePolicy(SpaceDef::CachePolicy(3)); }, "unknown_policy"},
        {"persistence_distribution_policy", [](SpaceDef& d) { d.setPersistenceDistributionPolicy(SpaceDef::DistributionPolicy(3)); }, "unknown_policy"},
        {"load_policy", [](SpaceDef& d) { d.setLoadPolicy(SpaceDef::LoadPolicy(2)); }, "unknown_policy"},
        {"lock_scope", [](SpaceDef& d) { d.setLockScope(SpaceDef::LockScope(3)); }, "unknown_scope"},
        {"eviction_policy", [](SpaceDef& d) { d.setEvictionPolicy(SpaceDef::EvictionPolicy(2)); }, "unknown_policy"},
        {"distribution_policy", [](SpaceDef& d) { d.setDistributionPolicy(SpaceDef::DistributionPolicy(9)); }, "unknown_policy"},
        {"insertion_policy", [](SpaceDef& d) { d.setInsertionPolicy(SpaceDef::InsertionPolicy(3)); }, "unknown_policy"},
        {"insertion_ordering", [](SpaceDef& d) { d.setInsertionOrdering(SpaceDef::InsertionOrdering(4)); }, "unknown_ordering"},
        {"update_transport", [](SpaceDef& d) { d.setUpdateTransport(SpaceDef::Transport(2)); }, "unknown_transport"},
    };
    for (const Case& c : cases) {
        SpaceDef def;
        c.set(def);
        const std::string line =
            std::string("\t<") + c.tag + "> " + c.text + " </" + c.tag + ">\n";
        EXPECT_NE(std::string::npos, dump(def).find(line)) << line;
    }
}

}  // namespace
