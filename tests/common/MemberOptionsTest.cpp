#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/CommonErrors.h"
#include "common/Config.h"
#include "common/ConfigKeys.h"
#include "common/MemberOptions.h"
#include "common/site/SiteDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/TreeMap.h"
#include "core/lang/Blob.h"
#include "core/lang/String.h"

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

SiteDef* siteOf(const Ref<Map>& config) {
    return dynamic_cast<SiteDef*>(get(config, ConfigKeys::SITE_DEF).getObject());
}

Ref<Core::Exception> parseOne(Ref<Map>& config, const char* option, const Value& value) {
    Ref<Map> options(new Core::TreeMap());
    options->insert(Value(option), value);
    return MemberOptions::parseArgs(config, options.get());
}

Ref<Core::Exception> parseArgv(Ref<Map>& config, std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    return MemberOptions::parseArgs(config, static_cast<int>(argv.size()), argv.data());
}

// A sentinel that shows whether a form left the caller's reference alone.
Ref<Map> untouched() {
    Ref<Map> map(new Core::TreeMap());
    map->insert(Value("sentinel"), Value(true));
    return map;
}

TEST(MemberOptions, AcceptedValuesTable) {
    struct Case {
        const char* option;
        const char* value;
        const char* key;
        Core::BasicType kind;
        const char* stored;
    };
    const std::vector<Case> cases = {
        {"-metaspace", "ms2", ConfigKeys::METASPACE_NAME, Core::TYPE_STRING, "ms2"},
        {"-space", "orders", ConfigKeys::SPACE_NAME, Core::TYPE_STRING, "orders"},
        {"-name", "m1", ConfigKeys::NODE_NAME, Core::TYPE_STRING, "m1"},
        {"-pname", "agent", ConfigKeys::PROCESS_NAME, Core::TYPE_STRING, "agent"},
        {"-context", "ctx", ConfigKeys::NODE_CONTEXT, Core::TYPE_STRING, "ctx"},
        {"-data_store", "/d", ConfigKeys::XQ_DATA_STORE, Core::TYPE_STRING, "/d"},
        {"-file", "f.db", ConfigKeys::STORE_FILE, Core::TYPE_STRING, "f.db"},
        {"-compact", "yes", ConfigKeys::FILE_COMPACT, Core::TYPE_STRING, "yes"},
        {"-dry_run", "yes", ConfigKeys::DRY_RUN, Core::TYPE_STRING, "yes"},
        {"-verbose", "yes", ConfigKeys::VERBOSE, Core::TYPE_STRING, "yes"},
        {"-discovery", "tcp://h:1;h:2", ConfigKeys::GMP_TRANSPORT_URL, Core::TYPE_STRING, "tcp://h:1;h:2"},
        {"-listen", "tcp://h:3", ConfigKeys::TRANSPORT_LISTEN_URL, Core::TYPE_STRING, "tcp://h:3"},
        {"-remote_discovery", "tcp://p:4", ConfigKeys::REMOTE_PORT, Core::TYPE_STRING, "4"},
        {"-remote_listen", "tcp://i:5", ConfigKeys::TCP_REMOTE_LISTEN_PORT, Core::TYPE_STRING, "5"},
        {"-router_listen", "tcp://i:6", ConfigKeys::TCP_ROUTER_LISTEN_PORT, Core::TYPE_STRING, "6"},
        {"-worker_thread_count", "8", ConfigKeys::WORKER_THREAD_COUNT, Core::TYPE_INT32, "8"},
        {"-transport_thread_count", " 4", ConfigKeys::TRANSPORT_THREAD_COUNT, Core::TYPE_INT32, "4"},
        {"-rx_buffer_size", "2097152", ConfigKeys::RX_BUFFER_SIZE, Core::TYPE_UINT64, "2097152"},
        {"-connect_timeout", "5000", ConfigKeys::CONNECT_TIMEOUT, Core::TYPE_INT64, "5000"},
        {"-member_timeout", "45000", ConfigKeys::MEMBER_TIMEOUT, Core::TYPE_INT64, "45000"},
        {"-cluster_suspend_threshold", "-1", ConfigKeys::CLUSTER_SUSPEND_THRESHOLD, Core::TYPE_INT64, "-1"},
        {"-client_timeout", "+7", ConfigKeys::REMOTE_CLIENT_TIMEOUT, Core::TYPE_INT64, "7"},
        {"-system_seeder", "true", ConfigKeys::SYSTEM_SEEDER, Core::TYPE_BOOL, "1"},
        {"-system_site_router", "0", ConfigKeys::SYSTEM_SITE_ROUTER, Core::TYPE_BOOL, "0"},
        {"-autojoin", "true", ConfigKeys::SPACE_AUTOJOIN, Core::TYPE_STRING, "true"},
        {"-autojoin.role", "seeder", ConfigKeys::SPACE_AUTOJOIN_ROLE, Core::TYPE_STRING, "seeder"},
        {"-advisory_level", "2", ConfigKeys::ADVISORY_LEVEL, Core::TYPE_INT32, "2"},
        {"-security_policy", "p.pol", ConfigKeys::SECURITY_POLICY_FILE, Core::TYPE_STRING, "p.pol"},
        {"-security_token", "t.tok", ConfigKeys::SECURITY_TOKEN_FILE, Core::TYPE_STRING, "t.tok"},
        {"-identity_password", "pw", ConfigKeys::SECURITY_IDENTITY_PASSWORD, Core::TYPE_STRING, "pw"},
        {"-authentication_domain", "d", ConfigKeys::SECURITY_AUTHENTICATION_DOMAIN, Core::TYPE_STRING, "d"},
        {"-authentication_username", "u", ConfigKeys::SECURITY_AUTHENTICATION_USERNAME, Core::TYPE_STRING, "u"},
        {"-authentication_keyfile", "k", ConfigKeys::SECURITY_AUTHENTICATION_KEYFILE, Core::TYPE_STRING, "k"},
        {"-authentication_password", "pw2", ConfigKeys::SECURITY_AUTHENTICATION_PASSWORD, Core::TYPE_STRING, "pw2"},
        {"-log", "xq.log", ConfigKeys::LOG_FILE, Core::TYPE_STRING, "xq.log"},
        {"-debug", "6", ConfigKeys::LOG_LEVEL, Core::TYPE_INT32, "6"},
        {"-security_debug", "0", ConfigKeys::SECURITY_LOG_LEVEL, Core::TYPE_INT32, "0"},
        {"-log_debug", "3", ConfigKeys::LOG_FILE_LEVEL, Core::TYPE_INT32, "3"},
        {"-filedebug", "4", ConfigKeys::LOG_FILE_LEVEL, Core::TYPE_INT32, "4"},
        // A count that is not positive is refused later, by the log set-up.
        {"-log_count", "0", ConfigKeys::LOG_FILE_COUNT, Core::TYPE_INT32, "0"},
        {"-log_limit", "1000000", ConfigKeys::LOG_FILE_LIMIT, Core::TYPE_INT32, "1000000"},
        {"-log_append", "TRUE", ConfigKeys::LOG_FILE_APPEND, Core::TYPE_BOOL, "1"},
        {"-monitor_system", "TRUE", ConfigKeys::ENABLE_PERFORMANCE_MONITOR, Core::TYPE_BOOL, "1"},
        {"-xq.debug.port", "9000", ConfigKeys::PROCESS_DEBUG_PORT, Core::TYPE_UINT16, "9000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        // The same through the text form, the argument vector and the map.
        const std::string text = std::string(c.option) + " " + c.value;
        Ref<Map> byText;
        ASSERT_FALSE(MemberOptions::parseArgs(byText, text.c_str()));
        Ref<Map> byArgv;
        ASSERT_FALSE(parseArgv(byArgv, {"prog", c.option, c.value}));
        Ref<Map> byMap;
        ASSERT_FALSE(parseOne(byMap, c.option, Value(c.value)));
        for (const Ref<Map>* config : {&byText, &byArgv, &byMap}) {
            const Value& v = get(*config, c.key);
            EXPECT_EQ(c.kind, v.getType());
            EXPECT_EQ(c.stored, print(v));
        }
        EXPECT_EQ(Config::toText(byText.get()), Config::toText(byMap.get()));
    }
}

TEST(MemberOptions, RefusalsTable) {
    struct Case {
        const char* option;
        const char* value;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"-Discovery", "tcp://h:1", "arg=-Discovery"},
        {"-metaspac", "x", "arg=-metaspac"},
        {"-discovery", "ftp://h", "discovery=ftp://h"},
        {"-listen", "udp://h:1", "listen=udp://h:1"},
        {"-remote_discovery", "tcp://h", "remote_discovery=tcp://h"},
        {"-remote_listen", "tcp://h", "remote_listen=tcp://h"},
        {"-router_listen", "tcp://h:1/x", "router_listen=tcp://h:1/x"},
        {"-multicast", "zanpgm://7888", "-multicast deprecated: use -discovery instead"},
        {"-unicast", "tcp://h:1", "-unicast deprecated: use -listen instead"},
        {"-worker_thread_count", "x", "worker_thread_count=x"},
        {"-worker_thread_count", "99999999999", "worker_thread_count=99999999999"},
        {"-transport_thread_count", "1.5", "transport_thread_count=1.5"},
        {"-rx_buffer_size", "2abc", "rx_buffer_size=2abc"},
        {"-rx_buffer_size", "-1", "rx_buffer_size=-1"},
        {"-connect_timeout", "soon", "connect_timeout=soon"},
        {"-member_timeout", "1s", "member_timeout=1s"},
        {"-cluster_suspend_threshold", "x", "cluster_suspend_threshold=x"},
        {"-client_timeout", "x", "client_timeout=x"},
        {"-system_seeder", "yes", "system_seeder=yes"},
        {"-system_site_router", "maybe", "system_site_router=maybe"},
        {"-advisory_level", "0", "advisory_level=0"},
        {"-advisory_level", "4", "advisory_level=4"},
        {"-advisory_level", "x", "advisory_level=x"},
        {"-debug", "7", "debug log_level=7"},
        {"-debug", "-1", "debug log_level=-1"},
        {"-debug", "abc", "debug log_level=abc"},
        {"-security_debug", "9", "security log_level=9"},
        {"-log_debug", "7", "-log_debug=7"},
        {"-filedebug", "x", "-filedebug=x"},
        {"-log_count", "x", "log_count=x"},
        {"-log_limit", "x", "log_limit=x"},
        {"-log_append", "yes", "log_append=yes"},
        {"-monitor_system", "yes", "-monitor_system value=yes"},
        {"-xq.debug.port", "70000", "debug_port=70000"},
        {"-xq.debug.port", "9000-9002", "debug_port=9000-9002"},
        {"-site_routed", "x", "site_routed=x"},
        {"-site_log_on_receive", "x", "site_log_on_receive=x"},
        {"-site_replication_policy", "none", "site_replication_policy=none"},
        {"-site_replication_failure_policy", "abort", "site_replication_failure_policy=abort"},
        {"-site_router_type", "custom", "site_router_type=custom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        Ref<Map> config;
        Ref<Core::Exception> err = parseOne(config, c.option, Value(c.value));
        ASSERT_TRUE(err);
        EXPECT_EQ(CommonErrors::COMMAND_LINE_ARG_INVALID, err->getRootCause());
        EXPECT_EQ(c.message, err->getLastMsg().str());
        EXPECT_EQ(1u, err->getTraceSize());
        EXPECT_TRUE(config) << "the partly built map is handed back";
    }
}

TEST(MemberOptions, TextAndArgvFormsAddTheirFrame) {
    Ref<Map> config;
    Ref<Core::Exception> err = MemberOptions::parseArgs(config, "-debug 9");
    ASSERT_TRUE(err);
    EXPECT_EQ(2u, err->getTraceSize());
    EXPECT_EQ(CommonErrors::COMMAND_LINE_ARG_INVALID, err->getRootCause());
    EXPECT_EQ("debug log_level=9", err->getLastMsg().str());
    EXPECT_STREQ("parseArgs", err->getTrace()[1]->getFunction().c_str());

    err = parseArgv(config, {"prog", "-debug", "9"});
    ASSERT_TRUE(err);
    EXPECT_EQ(2u, err->getTraceSize());
}

TEST(MemberOptions, NoOptionsGiveTheDefaultMap) {
    const std::string defaults = Config::toText(Config::defaultConfig().get());
    Ref<Map> config;
    Ref<Map> empty(new Core::HashMap());
    ASSERT_FALSE(MemberOptions::parseArgs(config, empty.get()));
    EXPECT_EQ(defaults, Config::toText(config.get()));
    for (const char* text : {"", "  \n \n  "}) {
        config = untouched();
        ASSERT_FALSE(MemberOptions::parseArgs(config, text));
        EXPECT_EQ(defaults, Config::toText(config.get())) << "[" << text << "]";
    }
    config = untouched();
    ASSERT_FALSE(parseArgv(config, {"prog"}));
    EXPECT_EQ(defaults, Config::toText(config.get()));
}

TEST(MemberOptions, AnUnpairedTokenFailsAndLeavesTheReferenceAlone) {
    struct Case {
        const char* text;
        const char* message;
    };
    for (const Case& c : {
             Case{"-metaspace", "missing value for arg=-metaspace"},
             Case{"-metaspace a -pname", "missing value for arg=-pname"},
             // A tab does not cut: this is one token.
             Case{"-metaspace\tname", "missing value for arg=-metaspace\tname"},
             Case{" -pname\n", "missing value for arg=-pname"},
         }) {
        SCOPED_TRACE(c.text);
        Ref<Map> config = untouched();
        Map* before = config.get();
        Ref<Core::Exception> err = MemberOptions::parseArgs(config, c.text);
        ASSERT_TRUE(err);
        EXPECT_EQ(CommonErrors::COMMAND_LINE_ARG_INVALID, err->getRootCause());
        EXPECT_EQ(c.message, err->getLastMsg().str());
        EXPECT_EQ(before, config.get());
    }
    // Also when the caller starts with no map at all.
    Ref<Map> none;
    EXPECT_TRUE(MemberOptions::parseArgs(none, "-metaspace"));
    EXPECT_FALSE(none);
}

TEST(MemberOptions, AnOddArgumentVectorFailsWithoutAMessage) {
    Ref<Map> config = untouched();
    Map* before = config.get();
    Ref<Core::Exception> err = parseArgv(config, {"prog", "-metaspace"});
    ASSERT_TRUE(err);
    EXPECT_EQ(CommonErrors::COMMAND_LINE_ARG_INVALID, err->getRootCause());
    EXPECT_TRUE(err->getLastMsg().isEmpty());
    EXPECT_EQ(before, config.get());
    EXPECT_TRUE(MemberOptions::parseArgs(config, 0, nullptr));
    EXPECT_EQ(before, config.get());
}

TEST(MemberOptions, TabsAroundATokenAreTrimmed) {
    Ref<Map> config;
    ASSERT_FALSE(MemberOptions::parseArgs(config, "\t-metaspace\t \tbig\t"));
    EXPECT_EQ("big", print(get(config, ConfigKeys::METASPACE_NAME)));
}

// The text and argument forms collect options in an ordered map: the last of
// repeated names wins, and rows apply in byte order of their names.
TEST(MemberOptions, SortedOrderRules) {
    struct Case {
        std::vector<std::string> args;
        const char* key;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{"-metaspace", "a", "-metaspace", "b"}, ConfigKeys::METASPACE_NAME, "b"},
        // "-pname" sorts before "-system_site_router": the router's name wins.
        {{"-system_site_router", "true", "-pname", "p"}, ConfigKeys::PROCESS_NAME, "xq-router"},
        {{"-pname", "p", "-system_site_router", "TRUE"}, ConfigKeys::PROCESS_NAME, "xq-router"},
        {{"-pname", "p", "-system_site_router", "false"}, ConfigKeys::PROCESS_NAME, "p"},
        {{"-system_site_router", "false", "-pname", "p"}, ConfigKeys::SYSTEM_SITE_ROUTER, "0"},
    };
    for (const Case& c : cases) {
        std::string text;
        std::vector<std::string> argv = {"prog"};
        for (const std::string& a : c.args) {
            text += a + " ";
            argv.push_back(a);
        }
        SCOPED_TRACE(text);
        Ref<Map> byText;
        ASSERT_FALSE(MemberOptions::parseArgs(byText, text.c_str()));
        EXPECT_EQ(c.expected, print(get(byText, c.key)));
        Ref<Map> byArgv;
        ASSERT_FALSE(parseArgv(byArgv, argv));
        EXPECT_EQ(c.expected, print(get(byArgv, c.key)));
    }
    // "-site_name" sorts before "-site_routed", so an explicit "false" wins
    // over the routing that naming a site turns on.
    for (const char* text : {"-site_name east -site_routed false", "-site_routed false -site_name east"}) {
        SCOPED_TRACE(text);
        Ref<Map> config;
        ASSERT_FALSE(MemberOptions::parseArgs(config, text));
        EXPECT_STREQ("east", siteOf(config)->getSiteName().c_str());
        EXPECT_FALSE(siteOf(config)->isRouted());
    }
    Ref<Map> routed;
    ASSERT_FALSE(MemberOptions::parseArgs(routed, "-site_name east"));
    EXPECT_TRUE(siteOf(routed)->isRouted());
    EXPECT_STREQ("$local", siteOf(routed)->getSiteAlias().c_str()) << "the default site is local";
}

TEST(MemberOptions, FirstFailureInNameOrderEndsTheWalk) {
    Ref<Map> config;
    Ref<Core::Exception> err =
        MemberOptions::parseArgs(config, "-worker_thread_count many -autojoin true -xq.debug.port x");
    ASSERT_TRUE(err);
    EXPECT_EQ("worker_thread_count=many", err->getLastMsg().str());
    // "-autojoin" came first by name; "-xq.debug.port" was never looked at.
    EXPECT_EQ("true", print(get(config, ConfigKeys::SPACE_AUTOJOIN)));
    EXPECT_TRUE(get(config, ConfigKeys::PROCESS_DEBUG_PORT).isNone());
    EXPECT_EQ("32", print(get(config, ConfigKeys::WORKER_THREAD_COUNT)));
}

TEST(MemberOptions, SiteRows) {
    Ref<Map> config;
    ASSERT_FALSE(MemberOptions::parseArgs(
        config,
        "-site_router_type User_Defined -site_replication_policy SYNC "
        "-site_replication_failure_policy rollback_write -site_log_on_receive 1"));
    SiteDef* site = siteOf(config);
    EXPECT_EQ(SiteDef::ROUTER_USER_DEFINED, site->getRouterType());
    EXPECT_EQ(SiteDef::REPLICATION_SYNC, site->getReplicationPolicy());
    EXPECT_EQ(SiteDef::ROLLBACK_WRITE, site->getReplicationFailurePolicy());
    EXPECT_TRUE(site->isLogOnReceive());
    EXPECT_FALSE(site->isDefault());

    // A value that leaves the field as it was still marks the site as set.
    for (const char* text : {"-site_router_type default", "-site_routed false",
                             "-site_replication_policy async", "-site_log_on_receive 0",
                             "-site_replication_failure_policy CONTINUE_WRITE"}) {
        ASSERT_FALSE(MemberOptions::parseArgs(config, text)) << text;
        EXPECT_FALSE(siteOf(config)->isDefault()) << text;
    }
    ASSERT_FALSE(MemberOptions::parseArgs(config, "-site_router_type none"));
    EXPECT_EQ(SiteDef::ROUTER_NONE, siteOf(config)->getRouterType());
}

TEST(MemberOptions, MapFormValueKinds) {
    Ref<Map> config;
    // Numbers of any kind are cut to the width; floats truncate.
    ASSERT_FALSE(parseOne(config, "-worker_thread_count", Value(int64_t(12))));
    EXPECT_EQ(Core::TYPE_INT32, get(config, ConfigKeys::WORKER_THREAD_COUNT).getType());
    EXPECT_EQ(12, get(config, ConfigKeys::WORKER_THREAD_COUNT).getInt32());
    ASSERT_FALSE(parseOne(config, "-connect_timeout", Value(2.9)));
    EXPECT_EQ(2, get(config, ConfigKeys::CONNECT_TIMEOUT).getInt64());
    ASSERT_FALSE(parseOne(config, "-debug", Value(true)));
    EXPECT_EQ(1, get(config, ConfigKeys::LOG_LEVEL).getInt32());
    // A trailing blank is not part of a number.
    Ref<Core::Exception> err = parseOne(config, "-debug", Value("3 "));
    ASSERT_TRUE(err);
    EXPECT_EQ("debug log_level=3 ", err->getLastMsg().str());
    // An absent value is no number, and no true.
    err = parseOne(config, "-worker_thread_count", Value());
    ASSERT_TRUE(err);
    EXPECT_EQ("worker_thread_count=", err->getLastMsg().str());
    ASSERT_FALSE(parseOne(config, "-system_seeder", Value()));
    EXPECT_FALSE(get(config, ConfigKeys::SYSTEM_SEEDER).getBool());
    ASSERT_FALSE(parseOne(config, "-system_seeder", Value(5)));
    EXPECT_TRUE(get(config, ConfigKeys::SYSTEM_SEEDER).getBool());

    // Text rows: empty keeps the default for some, writes empty for others.
    ASSERT_FALSE(parseOne(config, "-metaspace", Value("")));
    EXPECT_EQ("ms", print(get(config, ConfigKeys::METASPACE_NAME)));
    ASSERT_FALSE(parseOne(config, "-pname", Value("")));
    EXPECT_EQ(Core::TYPE_STRING, get(config, ConfigKeys::PROCESS_NAME).getType());
    EXPECT_EQ("", print(get(config, ConfigKeys::PROCESS_NAME)));
    ASSERT_FALSE(parseOne(config, "-autojoin", Value()));
    EXPECT_EQ(Core::TYPE_STRING, get(config, ConfigKeys::SPACE_AUTOJOIN).getType());

    // Security rows keep the value's own kind.
    Ref<Core::Blob> bytes(new Core::Blob("\x01\x02", 2));
    ASSERT_FALSE(parseOne(config, "-identity_password", Value(bytes)));
    EXPECT_EQ(bytes.get(), get(config, ConfigKeys::SECURITY_IDENTITY_PASSWORD).getObject());
    ASSERT_FALSE(parseOne(config, "-authentication_domain", Value(7)));
    EXPECT_EQ(Core::TYPE_INT32, get(config, ConfigKeys::SECURITY_AUTHENTICATION_DOMAIN).getType());

    // The context is the caller's object itself; absent, an empty object.
    ASSERT_FALSE(parseOne(config, "-context", Value(bytes)));
    EXPECT_EQ(bytes.get(), get(config, ConfigKeys::NODE_CONTEXT).getObject());
    ASSERT_FALSE(parseOne(config, "-context", Value()));
    EXPECT_EQ(Core::TYPE_OBJECT, get(config, ConfigKeys::NODE_CONTEXT).getType());
    EXPECT_EQ(nullptr, get(config, ConfigKeys::NODE_CONTEXT).getObject());
}

TEST(MemberOptions, EachRunStartsFromFreshDefaults) {
    Ref<Map> first;
    ASSERT_FALSE(MemberOptions::parseArgs(first, "-site_name east -worker_thread_count 4"));
    Ref<Map> second;
    ASSERT_FALSE(MemberOptions::parseArgs(second, "-metaspace other"));
    EXPECT_NE(siteOf(first), siteOf(second));
    EXPECT_TRUE(siteOf(second)->isDefault());
    EXPECT_EQ("32", print(get(second, ConfigKeys::WORKER_THREAD_COUNT)));
}

TEST(MemberOptions, DebugPortIsSwitchedOnDuringTheWalk) {
    std::vector<std::string> ports;
    MemberOptions::DebugPortHook hook = [&](const Core::StringValue& port) {
        ports.push_back(port.str());
    };
    Ref<Map> config;
    ASSERT_FALSE(MemberOptions::parseArgs(config, "-xq.debug.port 9000", hook));
    EXPECT_EQ(std::vector<std::string>{"9000"}, ports);
    EXPECT_EQ(9000, get(config, ConfigKeys::PROCESS_DEBUG_PORT).getUint16());

    // A number from the map form reaches the hook as its decimal text.
    ports.clear();
    Ref<Map> options(new Core::HashMap());
    options->insert(Value("-xq.debug.port"), Value(int64_t(9100)));
    ASSERT_FALSE(MemberOptions::parseArgs(config, options.get(), hook));
    EXPECT_EQ(std::vector<std::string>{"9100"}, ports);

    // A refused port switches nothing on.
    ports.clear();
    EXPECT_TRUE(MemberOptions::parseArgs(config, "-xq.debug.port nine", hook));
    EXPECT_TRUE(ports.empty());
}

TEST(MemberOptions, UrlRowsWriteThroughTheirParsers) {
    Ref<Map> config;
    ASSERT_FALSE(MemberOptions::parseArgs(
        config, "-discovery tcp://p:7000?remote=true&num_connections=3 -name  m9"));
    EXPECT_EQ("tcp://p:7000", print(get(config, ConfigKeys::TRANSPORT_REMOTE_DISCOVERY_URL)));
    EXPECT_EQ(Core::TYPE_INT32, get(config, ConfigKeys::NUM_CONNECTIONS).getType());
    EXPECT_EQ(3, get(config, ConfigKeys::NUM_CONNECTIONS).getInt32());
    EXPECT_TRUE(get(config, ConfigKeys::GMP_TRANSPORT).isNone());
    EXPECT_EQ("m9", print(get(config, ConfigKeys::NODE_NAME)));
    // The refusal names the row, not what the parser found.
    Ref<Core::Exception> err = MemberOptions::parseArgs(config, "-discovery tcp://h:1?remote=yes");
    ASSERT_TRUE(err);
    EXPECT_EQ("discovery=tcp://h:1?remote=yes", err->getLastMsg().str());
}

}  // namespace
