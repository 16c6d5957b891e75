#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/CommonErrors.h"
#include "common/Config.h"
#include "common/ConfigKeys.h"
#include "common/site/SiteDef.h"
#include "common/space/main/MemberDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDef.h"
#include "core/collection/Tuple.h"
#include "core/collection/TupleDef.h"
#include "core/collection/TreeMap.h"
#include "core/lang/Blob.h"
#include "core/lang/Encoder.h"

namespace {

using Core::Map;
using Core::Ref;
using Core::Value;

std::string print(const Value& v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

const Value& get(const Ref<Map>& config, const char* key) { return *config->getValue(Value(key)); }

void expectDefaults(const MemberDef& def) {
    for (const Core::StringValue* text :
         {&def.getListen(), &def.getRemoteListen(), &def.getRouterListen(), &def.getDiscovery(),
          &def.getMemberName(), &def.getProcessName(), &def.getRemoteDiscovery(), &def.getDataStore(),
          &def.getSecurityTokenFile(), &def.getSecurityPolicyFile(), &def.getIdentityPassword()})
        EXPECT_TRUE(text->isEmpty());
    EXPECT_EQ(2097152, def.getRxBufferSize());
    EXPECT_EQ(-1, def.getConnectTimeout());
    EXPECT_EQ(30000, def.getMemberTimeout());
    EXPECT_EQ(32, def.getWorkerThreadCount());
    EXPECT_EQ(MemberDef::DEFAULT_TRANSPORT_THREAD_COUNT, def.getTransportThreadCount());
    EXPECT_EQ(-1, def.getClusterSuspendThreshold());
    EXPECT_EQ(600000, def.getClientTimeout());
    EXPECT_FALSE(def.isSystemSeeder());
    EXPECT_FALSE(def.isSystemSiteRouter());
    EXPECT_FALSE(def.getContext());
    EXPECT_EQ(nullptr, def.getAuthenticationCallback());
    EXPECT_EQ(nullptr, def.getAuthenticationCallbackData());
}

TEST(MemberDef, NewDefinitionReadsBackItsDefaults) {
    Ref<MemberDef> def(new MemberDef());
    expectDefaults(*def);

    Ref<MemberDef> named(new MemberDef("m1", "tcp://h:1", "tcp://h:2"));
    EXPECT_STREQ("m1", named->getMemberName().c_str());
    EXPECT_STREQ("tcp://h:1", named->getListen().c_str());
    EXPECT_STREQ("tcp://h:2", named->getDiscovery().c_str());
    EXPECT_EQ(32, named->getWorkerThreadCount());
}

void callback() {}

TEST(MemberDef, FromAnEmptyMapZeroesWhatItReadsAndKeepsTheRest) {
    Ref<MemberDef> def(new MemberDef("m1", "tcp://h:1", "zanpgm"));
    Ref<Core::HashMap> context(new Core::HashMap());
    def->setContext(context);
    int data = 0;
    def->setAuthenticationCallback(&callback, &data);
    def->setSystemSeeder(true);

    Ref<Map> empty(new Core::TreeMap());
    def->fromMap(empty.get());
    EXPECT_TRUE(def->getMemberName().isEmpty());
    EXPECT_TRUE(def->getListen().isEmpty());
    EXPECT_TRUE(def->getDiscovery().isEmpty());
    EXPECT_EQ(0, def->getWorkerThreadCount());
    EXPECT_EQ(0, def->getTransportThreadCount());
    EXPECT_EQ(0, def->getRxBufferSize());
    EXPECT_EQ(0, def->getConnectTimeout());
    EXPECT_EQ(0, def->getMemberTimeout());
    EXPECT_EQ(0, def->getClusterSuspendThreshold());
    EXPECT_FALSE(def->isSystemSeeder());
    EXPECT_FALSE(def->isSystemSiteRouter());
    // Not read from a map at all.
    EXPECT_EQ(600000, def->getClientTimeout());
    EXPECT_EQ(context.get(), def->getContext().get());
    EXPECT_EQ(&callback, def->getAuthenticationCallback());
    EXPECT_EQ(&data, def->getAuthenticationCallbackData());
}

TEST(MemberDef, FromMapConvertsAnyIntegerKindAndIgnoresWrongKinds) {
    Ref<Map> config(new Core::TreeMap());
    config->insert(Value(ConfigKeys::RX_BUFFER_SIZE), Value(uint64_t(4096)));
    config->insert(Value(ConfigKeys::WORKER_THREAD_COUNT), Value(int64_t(7)));
    config->insert(Value(ConfigKeys::CLUSTER_SUSPEND_THRESHOLD), Value(int64_t(5)));
    config->insert(Value(ConfigKeys::SYSTEM_SITE_ROUTER), Value(true));
    config->insert(Value(ConfigKeys::PROCESS_NAME), Value(42));
    config->insert(Value(ConfigKeys::NODE_CONTEXT), Value("not bytes"));
    Ref<MemberDef> def(new MemberDef());
    Ref<Core::HashMap> context(new Core::HashMap());
    def->setContext(context);
    def->fromMap(config.get());
    EXPECT_EQ(4096, def->getRxBufferSize());
    EXPECT_EQ(7, def->getWorkerThreadCount());
    EXPECT_EQ(5, def->getClusterSuspendThreshold());
    EXPECT_TRUE(def->isSystemSiteRouter());
    EXPECT_TRUE(def->getProcessName().isEmpty());
    EXPECT_EQ(context.get(), def->getContext().get()) << "a text is not a context";
}

// ---- the configuration built from a definition -------------------------------

TEST(CreateConfig, EmptyDefinitionGivesDefaultsAndTheDefinitionsNumbers) {
    Ref<MemberDef> def(new MemberDef());
    Ref<Map> config;
    ASSERT_FALSE(Config::createConfig(config, "grid", def.get(), nullptr));
    EXPECT_EQ("grid", print(get(config, ConfigKeys::METASPACE_NAME)));
    EXPECT_EQ("zanpgm", print(get(config, ConfigKeys::TRANSPORT_DISCOVERY_URL)));
    EXPECT_EQ("tcp", print(get(config, ConfigKeys::TRANSPORT_LISTEN_URL)));
    EXPECT_EQ("", print(get(config, ConfigKeys::NODE_NAME)));
    struct Row {
        const char* key;
        Core::BasicType kind;
        const char* value;
    };
    for (const Row& row : {
             Row{ConfigKeys::PROCESS_NAME, Core::TYPE_STRING, ""},
             Row{ConfigKeys::WORKER_THREAD_COUNT, Core::TYPE_INT32, "32"},
             Row{ConfigKeys::CONNECT_TIMEOUT, Core::TYPE_INT64, "-1"},
             Row{ConfigKeys::TRANSPORT_THREAD_COUNT, Core::TYPE_INT32, "0"},
             // An int64 here, where the defaults hold an int32.
             Row{ConfigKeys::RX_BUFFER_SIZE, Core::TYPE_INT64, "2097152"},
             Row{ConfigKeys::XQ_DATA_STORE, Core::TYPE_STRING, ""},
             Row{ConfigKeys::MEMBER_TIMEOUT, Core::TYPE_INT64, "30000"},
             Row{ConfigKeys::CLUSTER_SUSPEND_THRESHOLD, Core::TYPE_INT32, "-1"},
             Row{ConfigKeys::REMOTE_CLIENT_TIMEOUT, Core::TYPE_INT64, "600000"},
             Row{ConfigKeys::SYSTEM_SEEDER, Core::TYPE_BOOL, "0"},
             Row{ConfigKeys::SECURITY_POLICY_FILE, Core::TYPE_STRING, ""},
             Row{ConfigKeys::SECURITY_TOKEN_FILE, Core::TYPE_STRING, ""},
             Row{ConfigKeys::SECURITY_IDENTITY_PASSWORD, Core::TYPE_STRING, ""},
         }) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(row.kind, get(config, row.key).getType());
        EXPECT_EQ(row.value, print(get(config, row.key)));
    }
    EXPECT_TRUE(get(config, ConfigKeys::NODE_CONTEXT).isNone());
    SiteDef* site = dynamic_cast<SiteDef*>(get(config, ConfigKeys::SITE_DEF).getObject());
    ASSERT_NE(nullptr, site);
    EXPECT_TRUE(site->isDefault());
}

TEST(CreateConfig, DefinitionSettingsReachTheirKeys) {
    Ref<MemberDef> def(new MemberDef(" m7 ", "tcp://h:2", "tcp://a:1;b:1"));
    def->setRemoteListen("tcp://r:3");
    def->setRouterListen("tcp://s:4");
    def->setProcessName("agent");
    def->setWorkerThreadCount(8);
    def->setTransportThreadCount(2);
    def->setDataStore("/d");
    def->setSystemSeeder(true);
    def->setSystemSiteRouter(true);
    def->setIdentityPassword("pw");
    Ref<SiteDef> site(new SiteDef());
    Ref<Map> config;
    ASSERT_FALSE(Config::createConfig(config, "ms", def.get(), site.get()));
    EXPECT_EQ("m7", print(get(config, ConfigKeys::NODE_NAME)));
    EXPECT_EQ("tcp://h:2", print(get(config, ConfigKeys::TRANSPORT_LISTEN_URL)));
    EXPECT_EQ("tcp://a:1;b:1", print(get(config, ConfigKeys::GMP_TRANSPORT_URL)));
    EXPECT_EQ("3", print(get(config, ConfigKeys::TCP_REMOTE_LISTEN_PORT)));
    EXPECT_EQ("4", print(get(config, ConfigKeys::TCP_ROUTER_LISTEN_PORT)));
    EXPECT_EQ("agent", print(get(config, ConfigKeys::PROCESS_NAME)));
    EXPECT_EQ(8, get(config, ConfigKeys::WORKER_THREAD_COUNT).getInt32());
    EXPECT_EQ(2, get(config, ConfigKeys::TRANSPORT_THREAD_COUNT).getInt32());
    EXPECT_EQ("/d", print(get(config, ConfigKeys::XQ_DATA_STORE)));
    EXPECT_TRUE(get(config, ConfigKeys::SYSTEM_SEEDER).getBool());
    // The system site router flag of a definition is not carried.
    EXPECT_FALSE(get(config, ConfigKeys::SYSTEM_SITE_ROUTER).getBool());
    EXPECT_EQ(site.get(), get(config, ConfigKeys::SITE_DEF).getObject()) << "shared, not copied";
    EXPECT_EQ(std::string::npos, Config::toText(config.get()).find("=pw\n"));

    // And back: a definition rebuilt from the map reads the same settings.
    Ref<MemberDef> back(new MemberDef());
    back->fromMap(config.get());
    EXPECT_STREQ("m7", back->getMemberName().c_str());
    EXPECT_STREQ("tcp://h:2", back->getListen().c_str());
    EXPECT_STREQ("tcp://a:1;b:1", back->getDiscovery().c_str());
    EXPECT_STREQ("tcp://r:3", back->getRemoteListen().c_str());
    EXPECT_STREQ("tcp://s:4", back->getRouterListen().c_str());
    EXPECT_STREQ("agent", back->getProcessName().c_str());
    EXPECT_STREQ("/d", back->getDataStore().c_str());
    EXPECT_STREQ("pw", back->getIdentityPassword().c_str());
    EXPECT_EQ(8, back->getWorkerThreadCount());
    EXPECT_EQ(2097152, back->getRxBufferSize());
    EXPECT_EQ(-1, back->getClusterSuspendThreshold());
    EXPECT_TRUE(back->isSystemSeeder());
}

TEST(CreateConfig, ContextTravelsAsBytesAndComesBackAsItsOwnClass) {
    Ref<Core::HashMap> context(new Core::HashMap());
    context->insert(Value("zone"), Value("east"));
    context->insert(Value("rack"), Value(3));
    Ref<MemberDef> def(new MemberDef());
    def->setContext(context);
    Ref<Map> config;
    ASSERT_FALSE(Config::createConfig(config, "ms", def.get(), nullptr));
    const Value& bytes = get(config, ConfigKeys::NODE_CONTEXT);
    ASSERT_EQ(Core::TYPE_BLOB, bytes.getType());

    Ref<MemberDef> back(new MemberDef());
    back->fromMap(config.get());
    Map* map = dynamic_cast<Core::HashMap*>(back->getContext().get());
    ASSERT_NE(nullptr, map);
    EXPECT_NE(context.get(), map);
    EXPECT_EQ(2u, map->size());
    EXPECT_EQ("east", print(*map->getValue(Value("zone"))));
    EXPECT_EQ(3, map->getValue(Value("rack"))->getInt32());

    // The application's context tuple comes back as a tuple with its image.
    Ref<Core::TupleDef> tupleDef(new Core::TupleDef());
    tupleDef->putFieldDef(Ref<Core::FieldDef>(new Core::FieldDef("id", Core::FieldDef::FIELD_LONG)).get());
    Ref<Core::IndexDef> key(new Core::IndexDef());
    key->addFieldName("id");
    ASSERT_FALSE(tupleDef->build(key.get()));
    Ref<Core::Tuple> tuple(new Core::Tuple(tupleDef.get()));
    Ref<Core::TreeMap> values(new Core::TreeMap());
    values->insert(Value("id"), Value(int64_t(7)));
    ASSERT_FALSE(tuple->fromMap(values.get(), false));
    def->setContext(tuple);
    ASSERT_FALSE(Config::createConfig(config, "ms", def.get(), nullptr));
    back->fromMap(config.get());
    auto* rebuilt = dynamic_cast<Core::Tuple*>(back->getContext().get());
    ASSERT_NE(nullptr, rebuilt);
    EXPECT_EQ(std::string(tuple->getImage(), tuple->getImageSize()),
              std::string(rebuilt->getImage(), rebuilt->getImageSize()));

    // Bytes that name no registered class give no context.
    Ref<Core::Blob> junk(new Core::Blob("\x05junk", 5));
    config->insert(Value(ConfigKeys::NODE_CONTEXT), Value(junk));
    Ref<MemberDef> fresh(new MemberDef());
    fresh->fromMap(config.get());
    EXPECT_FALSE(fresh->getContext());
}

TEST(CreateConfig, RefusedUrlNamesTheFieldAndStopsTheBuild) {
    struct Case {
        const char* discovery;
        const char* listen;
        const char* remoteDiscovery;
        const char* remoteListen;
        const char* routerListen;
        const char* message;
    };
    for (const Case& c : {
             Case{" ftp://h", "", "", "", "", "discovery= ftp://h"},
             Case{"tcp://a:1", "udp://h:1", "", "", "", "listen=udp://h:1"},
             Case{"", "", "tcp://p", "", "", "remote_discovery=tcp://p"},
             Case{"", "", "", "tcp://r", "", "remote_listen=tcp://r"},
             Case{"", "", "", "", "tcp://s:1/x ", "router_listen=tcp://s:1/x "},
         }) {
        SCOPED_TRACE(c.message);
        Ref<MemberDef> def(new MemberDef("m", c.listen, c.discovery));
        def->setRemoteDiscovery(c.remoteDiscovery);
        def->setRemoteListen(c.remoteListen);
        def->setRouterListen(c.routerListen);
        def->setProcessName("p");
        Ref<Map> config;
        Ref<Core::Exception> err = Config::createConfig(config, "grid", def.get(), nullptr);
        ASSERT_TRUE(err);
        EXPECT_EQ(CommonErrors::COMMAND_LINE_ARG_INVALID, err->getRootCause());
        EXPECT_EQ(c.message, err->getLastMsg().str());
        EXPECT_STREQ("createConfig", err->getTrace()[0]->getFunction().c_str());
        // Built as far as the refusal: nothing after the URLs.
        ASSERT_TRUE(config);
        EXPECT_EQ("grid", print(get(config, ConfigKeys::METASPACE_NAME)));
        EXPECT_TRUE(get(config, ConfigKeys::PROCESS_NAME).isNone());
        EXPECT_EQ("", print(get(config, ConfigKeys::NODE_NAME)));
    }
    // A bad listen URL after a good discovery URL: the discovery keys are in.
    Ref<MemberDef> def(new MemberDef("", "udp://h:1", "tcp://a:1"));
    Ref<Map> config;
    ASSERT_TRUE(Config::createConfig(config, "ms", def.get(), nullptr));
    EXPECT_EQ("tcp", print(get(config, ConfigKeys::GMP_TRANSPORT)));
    // No definition at all is refused too, before any map is made.
    Ref<Map> kept = config;
    Ref<Core::Exception> err = Config::createConfig(config, "ms", nullptr, nullptr);
    ASSERT_TRUE(err);
    EXPECT_EQ(CommonErrors::COMMAND_LINE_ARG_INVALID, err->getRootCause());
    EXPECT_EQ(kept.get(), config.get());
    // Only the defaults and the name when the first URL fails.
    Ref<MemberDef> first(new MemberDef("", "", " ftp://h"));
    ASSERT_TRUE(Config::createConfig(config, "ms", first.get(), nullptr));
    EXPECT_EQ(15u, config->size());
}

}  // namespace
