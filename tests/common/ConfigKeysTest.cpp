#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/Config.h"
#include "common/ConfigKeys.h"
#include "common/site/SiteDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/TreeMap.h"
#include "core/lang/String.h"

namespace {

std::string print(const Core::Value& v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

SiteDef* siteOf(Core::Map* config) {
    return dynamic_cast<SiteDef*>(config->getValue(Core::Value(ConfigKeys::SITE_DEF))->getObject());
}

TEST(DefaultConfig, HoldsExactlyTheDefaultsWithTheirKinds) {
    struct Row {
        const char* key;
        Core::BasicType kind;
        const char* value;
    };
    const std::vector<Row> rows = {
        {ConfigKeys::ADVISORY_LEVEL, Core::TYPE_INT32, "3"},
        {ConfigKeys::CONNECT_TIMEOUT, Core::TYPE_INT64, "-1"},
        {ConfigKeys::METASPACE_NAME, Core::TYPE_STRING, "ms"},
        {ConfigKeys::NODE_NAME, Core::TYPE_STRING, ""},
        {ConfigKeys::REMOTE_CLIENT_TIMEOUT, Core::TYPE_INT64, "600000"},
        {ConfigKeys::NUM_CONNECTIONS, Core::TYPE_INT32, "5"},
        {ConfigKeys::RX_BUFFER_SIZE, Core::TYPE_INT32, "2097152"},
        {ConfigKeys::SITE_DEF, Core::TYPE_OBJECT, nullptr},
        {ConfigKeys::SYSTEM_SEEDER, Core::TYPE_BOOL, "0"},
        {ConfigKeys::SYSTEM_SITE_ROUTER, Core::TYPE_BOOL, "0"},
        {ConfigKeys::TRANSPORT_DISCOVERY, Core::TYPE_STRING, "zanpgm"},
        {ConfigKeys::TRANSPORT_DISCOVERY_URL, Core::TYPE_STRING, "zanpgm"},
        {ConfigKeys::TRANSPORT_LISTEN, Core::TYPE_STRING, "tcp"},
        {ConfigKeys::TRANSPORT_LISTEN_URL, Core::TYPE_STRING, "tcp"},
        {ConfigKeys::WORKER_THREAD_COUNT, Core::TYPE_INT32, "32"},
    };
    Core::Ref<Core::Map> config = Config::defaultConfig();
    ASSERT_TRUE(config->isOrdered());
    ASSERT_EQ(rows.size(), config->size());
    // In key order, so the walk also shows that nothing else is there.
    std::set<std::string> sorted;
    for (const Row& row : rows) sorted.insert(row.key);
    auto key = sorted.begin();
    for (Core::MapConstIter it = static_cast<const Core::Map*>(config.get())->begin();
         it != static_cast<const Core::Map*>(config.get())->end(); ++it, ++key)
        EXPECT_EQ(*key, print(*it.key()));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        const Core::Value* v = config->getValue(Core::Value(row.key));
        EXPECT_EQ(row.kind, v->getType());
        if (row.value) {
            EXPECT_EQ(row.value, print(*v));
        }
    }
    // The keys that only have a fallback elsewhere are absent.
    for (const char* absent : {ConfigKeys::MEMBER_TIMEOUT, ConfigKeys::CLUSTER_SUSPEND_THRESHOLD,
                               ConfigKeys::PROCESS_NAME, ConfigKeys::XQ_DATA_STORE,
                               ConfigKeys::TRANSPORT_THREAD_COUNT})
        EXPECT_TRUE(config->getValue(Core::Value(absent))->isNone()) << absent;
}

TEST(DefaultConfig, SiteDefinitionIsTheUntouchedLocalDefault) {
    Core::Ref<Core::Map> config = Config::defaultConfig();
    SiteDef* site = siteOf(config.get());
    ASSERT_NE(nullptr, site);
    EXPECT_STREQ("default", site->getSiteName().c_str());
    EXPECT_STREQ("$local", site->getSiteAlias().c_str());
    EXPECT_TRUE(site->isLocal());
    EXPECT_TRUE(site->isDefault());
    EXPECT_FALSE(site->isRouted());
    EXPECT_FALSE(site->isLogOnReceive());
    EXPECT_EQ(SiteDef::CONTINUE_WRITE, site->getReplicationFailurePolicy());
    EXPECT_EQ(SiteDef::REPLICATION_ASYNC, site->getReplicationPolicy());
    EXPECT_EQ(SiteDef::ROUTER_DEFAULT, site->getRouterType());
    EXPECT_TRUE(site->getRemoteReceiverUrl().isEmpty());
}

TEST(DefaultConfig, EachMapHasItsOwnSiteDefinition) {
    Core::Ref<Core::Map> a = Config::defaultConfig();
    Core::Ref<Core::Map> b = Config::defaultConfig();
    ASSERT_NE(siteOf(a.get()), siteOf(b.get()));
    siteOf(a.get())->setSiteName("east");
    EXPECT_STREQ("default", siteOf(b.get())->getSiteName().c_str());
    EXPECT_TRUE(siteOf(b.get())->isDefault());
}

// XQ_DATA_STORE reaches the process configuration only, and only when set.
TEST(InitConfig, DataStoreFromTheEnvironment) {
    struct Case {
        const char* env;  // null: unset
        bool present;
    };
    const char* saved = std::getenv("XQ_DATA_STORE");
    const std::string savedValue = saved ? saved : "";
    for (const Case& c : {Case{nullptr, false}, Case{"", true}, Case{"/var/xq/store", true}}) {
        SCOPED_TRACE(c.env ? c.env : "(unset)");
        if (c.env)
            setenv("XQ_DATA_STORE", c.env, 1);
        else
            unsetenv("XQ_DATA_STORE");
        Core::Ref<Core::Map> process(new Core::TreeMap());
        Config::initConfig(process.get());
        if (!c.present) {
            EXPECT_EQ(0u, process->size());
        } else {
            ASSERT_EQ(1u, process->size());
            const Core::Value* v = process->getValue(Core::Value(ConfigKeys::XQ_DATA_STORE));
            EXPECT_EQ(Core::TYPE_STRING, v->getType());
            EXPECT_EQ(c.env, print(*v));
        }
        Core::Ref<Core::Map> config = Config::defaultConfig();
        EXPECT_TRUE(config->getValue(Core::Value(ConfigKeys::XQ_DATA_STORE))->isNone());
    }
    if (saved)
        setenv("XQ_DATA_STORE", savedValue.c_str(), 1);
    else
        unsetenv("XQ_DATA_STORE");
}

TEST(InitConfig, KeepsWhatTheProcessConfigurationHeld) {
    Core::Ref<Core::Map> process(new Core::TreeMap());
    process->insert(Core::Value("other"), Core::Value(1));
    Config::initConfig(process.get(), "/d");
    EXPECT_EQ(2u, process->size());
    Config::initConfig(process.get(), nullptr);
    EXPECT_EQ("/d", print(*process->getValue(Core::Value(ConfigKeys::XQ_DATA_STORE))));
}

TEST(ConfigKeys, NoTwoConstantsShareAText) {
    const char* const keys[] = {
        ConfigKeys::METASPACE_NAME, ConfigKeys::NODE_NAME, ConfigKeys::PROCESS_NAME,
        ConfigKeys::PROCESS_DEBUG_PORT, ConfigKeys::NODE_CONTEXT, ConfigKeys::SITE_DEF,
        ConfigKeys::SYSTEM_SEEDER, ConfigKeys::SYSTEM_SITE_ROUTER, ConfigKeys::SPACE_AUTOJOIN,
        ConfigKeys::SPACE_AUTOJOIN_ROLE, ConfigKeys::METASPACE_WEIGHT, ConfigKeys::WORKER_THREAD_COUNT,
        ConfigKeys::TRANSPORT_THREAD_COUNT, ConfigKeys::RX_BUFFER_SIZE, ConfigKeys::CONNECT_TIMEOUT,
        ConfigKeys::MEMBER_TIMEOUT, ConfigKeys::CLUSTER_SUSPEND_THRESHOLD,
        ConfigKeys::REMOTE_CLIENT_TIMEOUT, ConfigKeys::NUM_CONNECTIONS, ConfigKeys::ADVISORY_LEVEL,
        ConfigKeys::TRANSPORT_LISTEN_URL, ConfigKeys::TRANSPORT_LISTEN,
        ConfigKeys::TRANSPORT_DISCOVERY_URL, ConfigKeys::TRANSPORT_DISCOVERY, ConfigKeys::GMP_TRANSPORT,
        ConfigKeys::GMP_TRANSPORT_URL, ConfigKeys::TRANSPORT_REMOTE_DISCOVERY_URL,
        ConfigKeys::REMOTE_ADDRESS, ConfigKeys::REMOTE_PORT, ConfigKeys::TCP_REMOTE_LISTEN_URL,
        ConfigKeys::TCP_REMOTE_LISTEN_INTERFACE, ConfigKeys::TCP_REMOTE_LISTEN_PORT,
        ConfigKeys::TCP_ROUTER_LISTEN_URL, ConfigKeys::TCP_ROUTER_LISTEN_INTERFACE,
        ConfigKeys::TCP_ROUTER_LISTEN_PORT, ConfigKeys::ZANPGM_DPORT,
        ConfigKeys::ZANPGM_MULTICAST_NETWORK, ConfigKeys::ZANPGM_USER_CONFIG, ConfigKeys::ZANKX_SERVICE,
        ConfigKeys::ZANKX_NETWORK, ConfigKeys::ZANKX_DAEMON, ConfigKeys::ZANXQM_DPORT,
        ConfigKeys::ZANXQM_MULTICAST_NETWORK, ConfigKeys::ZANXQM_USER_CONFIG,
        ConfigKeys::TCP_DEFAULT_INTERFACE, ConfigKeys::XQ_DATA_STORE, ConfigKeys::LOG_LEVEL,
        ConfigKeys::SECURITY_LOG_LEVEL, ConfigKeys::LOG_FILE, ConfigKeys::LOG_FILE_LEVEL,
        ConfigKeys::LOG_FILE_LIMIT, ConfigKeys::LOG_FILE_COUNT, ConfigKeys::LOG_FILE_APPEND,
        ConfigKeys::ENABLE_PERFORMANCE_MONITOR, ConfigKeys::SECURITY_POLICY_FILE,
        ConfigKeys::SECURITY_TOKEN_FILE, ConfigKeys::SECURITY_IDENTITY_PASSWORD,
        ConfigKeys::SECURITY_AUTHENTICATION_DOMAIN, ConfigKeys::SECURITY_AUTHENTICATION_USERNAME,
        ConfigKeys::SECURITY_AUTHENTICATION_KEYFILE, ConfigKeys::SECURITY_AUTHENTICATION_PASSWORD,
        ConfigKeys::SPACE_NAME, ConfigKeys::STORE_FILE, ConfigKeys::LOAD_FILE, ConfigKeys::DRY_RUN,
        ConfigKeys::VERBOSE, ConfigKeys::FILE_COMPACT, ConfigKeys::TCP_INTERFACE,
        ConfigKeys::TCP_LISTEN_PORT, ConfigKeys::DB_URL, ConfigKeys::ENTRY_ID, ConfigKeys::ENTRY_DIGEST,
        ConfigKeys::ENTRY_HASH, ConfigKeys::KEY_TUPLE, ConfigKeys::VALUE_TUPLE, ConfigKeys::ENTRY_LOCK,
        ConfigKeys::ENTRY_LOCK_ID, ConfigKeys::LOCK_TIMESTAMP, ConfigKeys::LOCK_TTL,
        ConfigKeys::ENTRY_TIME_STAMP, ConfigKeys::ENTRY_TTL, ConfigKeys::REQUEST_ID,
        ConfigKeys::TRANSACTION_ID, ConfigKeys::ROLLBACK_ENTRY, ConfigKeys::FILE_DATA,
        ConfigKeys::IS_NULL, ConfigKeys::IS_SYNC_NULL, ConfigKeys::IS_LOADED, ConfigKeys::INSTANCE_NUM,
        ConfigKeys::WRITE_STATE, ConfigKeys::LOCK_STATE, ConfigKeys::PERSIST_STATE,
        ConfigKeys::ENTRY_HANDLE,
    };
    std::set<std::string> texts(std::begin(keys), std::end(keys));
    EXPECT_EQ(93u, sizeof(keys) / sizeof(keys[0]));
    EXPECT_EQ(93u, texts.size());
}

// ---- secrets ---------------------------------------------------------------

TEST(ConfigSecrets, PasswordKeysAndTheirOptionsAreSecret) {
    for (const char* key : {ConfigKeys::SECURITY_IDENTITY_PASSWORD,
                            ConfigKeys::SECURITY_AUTHENTICATION_PASSWORD, "-identity_password",
                            "-authentication_password"})
        EXPECT_TRUE(Config::isSecretKey(key)) << key;
    for (const char* key : {ConfigKeys::SECURITY_AUTHENTICATION_USERNAME,
                            ConfigKeys::SECURITY_AUTHENTICATION_KEYFILE, ConfigKeys::SECURITY_TOKEN_FILE,
                            "-security_token", "SECURITY.IDENTITY.PASSWORD", ""})
        EXPECT_FALSE(Config::isSecretKey(key)) << key;
    EXPECT_FALSE(Config::isSecretKey(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(Config::isSecretKey(Core::Value(5)));
}

TEST(ConfigSecrets, MaskedCopyLeavesTheOriginalAlone) {
    for (bool ordered : {true, false}) {
        SCOPED_TRACE(ordered ? "tree map" : "hash map");
        Core::Ref<Core::Map> config(ordered ? static_cast<Core::Map*>(new Core::TreeMap())
                                            : static_cast<Core::Map*>(new Core::HashMap()));
        config->insert(Core::Value(ConfigKeys::SECURITY_IDENTITY_PASSWORD), Core::Value("s3cret"));
        config->insert(Core::Value(ConfigKeys::SECURITY_AUTHENTICATION_PASSWORD), Core::Value(""));
        config->insert(Core::Value(ConfigKeys::SECURITY_AUTHENTICATION_USERNAME), Core::Value("bob"));
        config->insert(Core::Value(ConfigKeys::WORKER_THREAD_COUNT), Core::Value(8));

        Core::Ref<Core::Map> masked = Config::maskSecrets(config.get());
        ASSERT_NE(config.get(), masked.get());
        EXPECT_EQ(ordered, masked->isOrdered());
        EXPECT_EQ(4u, masked->size());
        EXPECT_EQ("****", print(*masked->getValue(Core::Value(ConfigKeys::SECURITY_IDENTITY_PASSWORD))));
        EXPECT_EQ("****",
                  print(*masked->getValue(Core::Value(ConfigKeys::SECURITY_AUTHENTICATION_PASSWORD))));
        EXPECT_EQ("bob", print(*masked->getValue(Core::Value(ConfigKeys::SECURITY_AUTHENTICATION_USERNAME))));
        EXPECT_EQ(Core::TYPE_INT32, masked->getValue(Core::Value(ConfigKeys::WORKER_THREAD_COUNT))->getType());
        EXPECT_EQ("s3cret", print(*config->getValue(Core::Value(ConfigKeys::SECURITY_IDENTITY_PASSWORD))));
    }
    EXPECT_FALSE(Config::maskSecrets(nullptr));
}

TEST(ConfigSecrets, TextFormShowsEveryKeyButNoSecret) {
    Core::Ref<Core::Map> config = Config::defaultConfig();
    config->insert(Core::Value(ConfigKeys::SECURITY_IDENTITY_PASSWORD), Core::Value("s3cret"));
    config->insert(Core::Value(ConfigKeys::SECURITY_AUTHENTICATION_PASSWORD), Core::Value("hunter2"));
    const std::string text = Config::toText(config.get());
    EXPECT_EQ(std::string::npos, text.find("s3cret"));
    EXPECT_EQ(std::string::npos, text.find("hunter2"));
    EXPECT_NE(std::string::npos, text.find("security.identity.password=****\n"));
    EXPECT_NE(std::string::npos, text.find("security.authentication.password=****\n"));
    EXPECT_EQ(0u, text.find("advisory_level=3\n"));
    EXPECT_NE(std::string::npos, text.find("workerthread.count=32\n"));
    EXPECT_EQ("", Config::toText(nullptr));
}

TEST(ConfigSecrets, OptionTextMasksTheValueAfterASecretName) {
    struct Case {
        const char* text;
        const char* shown;
    };
    for (const Case& c : {
             Case{"-identity_password s3cret -name m", "-identity_password **** -name m"},
             Case{"-name m\n-authentication_password  p w", "-name m\n-authentication_password  **** w"},
             // A secret name in a value's place is only a value.
             Case{"-name -identity_password -pname x", "-name -identity_password -pname x"},
             Case{"-identity_password", "-identity_password"},
             Case{"\t-identity_password\t s3cret", "\t-identity_password\t ****"},
             Case{"", ""},
         }) {
        EXPECT_EQ(c.shown, Config::maskOptionText(c.text)) << c.text;
    }
    EXPECT_EQ("", Config::maskOptionText(nullptr));
}

}  // namespace
