#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/ConfigKeys.h"
#include "common/UrlParser.h"
#include "core/collection/TreeMap.h"
#include "core/lang/String.h"

namespace {

typedef int32_t (*Parser)(Core::Map*, Core::String*);

struct UrlCase {
    const char* text;
    int32_t result;
    // What the parser wrote into an empty map, in key order: "key=value",
    // with the kind after any value that is not text.
    std::vector<std::string> written;
};

std::vector<std::string> entries(const Core::Map& map) {
    std::vector<std::string> out;
    for (Core::MapConstIter it = map.begin(); it != map.end(); ++it) {
        std::ostringstream line;
        line << *it.key() << '=' << *it.value();
        if (it.value()->getType() != Core::TYPE_STRING) line << '(' << it.value()->getTypeAsString() << ')';
        out.push_back(line.str());
    }
    return out;
}

void check(Parser parse, const std::vector<UrlCase>& cases) {
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(std::string("text [") + c.text + "]");
        Core::Ref<Core::Map> map(new Core::TreeMap());
        Core::Ref<Core::String> text(new Core::String(c.text));
        EXPECT_EQ(c.result, parse(map.get(), text.get()));
        EXPECT_EQ(c.written, entries(*map));
        EXPECT_STREQ(c.text, text->c_str()) << "the caller's text is never changed";
    }
}

TEST(UrlParser, MemberNameIsTrimmedAndNeverRefused) {
    check(&UrlParser::parseMemberName, {
        {"", 0, {}},
        {" \t\n", 0, {}},
        {"  member-1 \t", 0, {"node.name=member-1"}},
        {"any:thing/at all", 0, {"node.name=any:thing/at all"}},
    });
}

TEST(UrlParser, ListenTakesOneTcpAddress) {
    check(&UrlParser::parseListen, {
        {"", 0, {}},
        {" \t\n ", 0, {}},
        {" tcp://h:1 \n", 0, {"transport.listen.url=tcp://h:1"}},
        {"tcp", 0, {"transport.listen.url=tcp"}},
        {"tcp:", 0, {"transport.listen.url=tcp:"}},
        {"tcp:/", 0, {"transport.listen.url=tcp:/"}},
        {"tcp://", 0, {"transport.listen.url=tcp://"}},
        // Too short for the scheme check, so nothing objects.
        {"ab", 0, {"transport.listen.url=ab"}},
        {"tcp://h:1,", 0, {"transport.listen.url=tcp://h:1,"}},
        {"tcpx", -1, {}},
        {"tcp:x", -1, {}},
        {"udp://h:1", -1, {}},
        {"Tcp://h:1", -1, {}},
        {"tcp://h:1,tcp://h:2", -1, {}},
        {",tcp://h:1", -1, {}},
    });
}

TEST(UrlParser, RemoteListenSplitsInterfaceAndPort) {
    check(&UrlParser::parseRemoteListen, {
        {"", 0, {}},
        {"tcp://h:9000", 0,
         {"tcp.remote.listen.interface=h", "tcp.remote.listen.port=9000",
          "tcp.remote.listen.url=tcp://h:9000"}},
        {"tcp://:9000", 0,
         {"tcp.remote.listen.interface=", "tcp.remote.listen.port=9000",
          "tcp.remote.listen.url=tcp://:9000"}},
        {"tcp://h:", 0, {"tcp.remote.listen.interface=h", "tcp.remote.listen.url=tcp://h:"}},
        // Two addresses cut into three pieces: only the URL is kept.
        {"tcp://a:1;b:2", 0, {"tcp.remote.listen.url=tcp://a:1;b:2"}},
        {"tcp://:::", 0, {"tcp.remote.listen.url=tcp://:::"}},
        {"tcp://h", -1, {}},
        {"tcp://h:1/x", -1, {}},
        {"tcp", -1, {}},
        {"tcp://", -1, {}},
        {"ab", -1, {}},
        {"udp://h:1", -1, {}},
        {"tcp://h:1,tcp://h:2", -1, {}},
    });
}

TEST(UrlParser, RouterListenSplitsInterfaceAndPort) {
    check(&UrlParser::parseRouterListen, {
        {"tcp://r:9100", 0,
         {"tcp.router.listen.interface=r", "tcp.router.listen.port=9100",
          "tcp.router.listen.url=tcp://r:9100"}},
        {"tcp://a:1;b:2", 0, {"tcp.router.listen.url=tcp://a:1;b:2"}},
        {"tcp://r", -1, {}},
    });
}

TEST(UrlParser, RemoteDiscoveryKeepsTheFirstTwoPiecesOfMany) {
    check(&UrlParser::parseRemoteDiscovery, {
        {"tcp://p:7000", 0,
         {"transport.remote.address=p", "transport.remote.discovery.url=tcp://p:7000",
          "transport.remote.port=7000"}},
        {"tcp://a:1;b:2", 0,
         {"transport.remote.address=a", "transport.remote.discovery.url=tcp://a:1;b:2",
          "transport.remote.port=1;b"}},
        {"tcp://p", -1, {}},
        {"tcp://p:1/x", -1, {}},
    });
}

const std::vector<std::string> tcpKeys(const std::string& base) {
    return {"gmp.transport=tcp", "gmp.transport_url=" + base, "transport.discovery=zanpgm",
            "transport.discovery.url=" + base};
}

TEST(UrlParser, TcpDiscovery) {
    check(&UrlParser::parseDiscovery, {
        {"", 0, {}},
        {"tcp://h:1;b:2", 0, tcpKeys("tcp://h:1;b:2")},
        {"tcp://h:1?remote=false", 0, tcpKeys("tcp://h:1")},
        // A "?" at the very end makes no property part and stays in the URL.
        {"tcp://h:1?", 0, tcpKeys("tcp://h:1?")},
        {"tcp://p:7000?remote=true&num_connections=3", 0,
         {"remote_client.num_connections=3(int32)",
          "transport.discovery.url=tcp://p:7000?remote=true&num_connections=3",
          "transport.remote.discovery.url=tcp://p:7000"}},
        // Properties apply by name, and a repeated name keeps its last value.
        {"tcp://p:7000?num_connections=3&remote=true", 0,
         {"remote_client.num_connections=3(int32)",
          "transport.discovery.url=tcp://p:7000?num_connections=3&remote=true",
          "transport.remote.discovery.url=tcp://p:7000"}},
        {"tcp://h:1?remote=true&remote=false", 0, tcpKeys("tcp://h:1")},
        {"tcp://h:1?num_connections= 7", 0,
         {"gmp.transport=tcp", "gmp.transport_url=tcp://h:1", "remote_client.num_connections=7(int32)",
          "transport.discovery=zanpgm", "transport.discovery.url=tcp://h:1"}},
    });
}

TEST(UrlParser, RefusedTcpDiscoveryStillWritesItsKeys) {
    // The callers discard the map; what matters is the refusal.
    check(&UrlParser::parseDiscovery, {
        {"tcp://h:1?num_connections=2x", -1, tcpKeys("tcp://h:1")},
        {"tcp://h:1?num_connections=7 8", -1, tcpKeys("tcp://h:1")},
        {"tcp://h:1?num_connections=99999999999", -1, tcpKeys("tcp://h:1")},
        {"tcp://h:1?remote=yes", -1, tcpKeys("tcp://h:1")},
        {"tcp://h:1?color=red", -1, tcpKeys("tcp://h:1")},
        {"tcp://h:1?remote", -1, tcpKeys("tcp://h:1")},
        // A bad item ends the reading: the later "remote" is never seen.
        {"tcp://h:1?bad&remote=true", -1, tcpKeys("tcp://h:1")},
        {"tcpx://h:1", -1, tcpKeys("tcpx://h:1")},
        {"tcp://a:1,tcp://b:2", -1, tcpKeys("tcp://a:1,tcp://b:2")},
    });
}

TEST(UrlParser, MulticastDiscovery) {
    check(&UrlParser::parseDiscovery, {
        {"zanpgm", 0,
         {"gmp.transport=multicast", "transport.discovery=zanpgm", "transport.discovery.url=zanpgm"}},
        {" zanpgm://7888/eth0;239.1.1.1/k=v ", 0,
         {"gmp.transport=multicast", "transport.discovery=zanpgm",
          "transport.discovery.url=zanpgm://7888/eth0;239.1.1.1/k=v",
          "transport.multicast.zanpgm.dport=7888",
          "transport.multicast.zanpgm.network=eth0;239.1.1.1",
          "transport.multicast.zanpgm.user_config=k=v"}},
        {"zanpgm://7888//k=v", 0,
         {"gmp.transport=multicast", "transport.discovery=zanpgm",
          "transport.discovery.url=zanpgm://7888//k=v", "transport.multicast.zanpgm.dport=7888",
          "transport.multicast.zanpgm.user_config=k=v"}},
        // Pieces after the fifth are ignored.
        {"zanpgm://1/n/a/b", 0,
         {"gmp.transport=multicast", "transport.discovery=zanpgm",
          "transport.discovery.url=zanpgm://1/n/a/b", "transport.multicast.zanpgm.dport=1",
          "transport.multicast.zanpgm.network=n", "transport.multicast.zanpgm.user_config=a"}},
        // One slash shifts the pieces by one.
        {"zanpgm:/7888/net", 0,
         {"gmp.transport=multicast", "transport.discovery=zanpgm",
          "transport.discovery.url=zanpgm:/7888/net", "transport.multicast.zanpgm.dport=net"}},
        // The messaging-product form writes an empty piece as well.
        {"zankx://7889//d", 0,
         {"gmp.transport=multicast", "transport.discovery=zankx",
          "transport.discovery.url=zankx://7889//d", "transport.multicast.zankx.daemon=d",
          "transport.multicast.zankx.network=", "transport.multicast.zankx.service=7889"}},
        {"zanxqm://7890/n", 0,
         {"gmp.transport=multicast", "transport.discovery=zanxqm",
          "transport.discovery.url=zanxqm://7890/n", "transport.multicast.zanxqm.dport=7890",
          "transport.multicast.zanxqm.network=n"}},
        // A longer name after a known prefix names a transport of that name.
        {"zanpgmx://1", 0,
         {"gmp.transport=multicast", "transport.discovery=zanpgmx",
          "transport.discovery.url=zanpgmx://1", "transport.multicast.zanpgm.dport=1"}},
    });
}

TEST(UrlParser, UnknownDiscoverySchemeWritesNothing) {
    check(&UrlParser::parseDiscovery, {
        {"Tcp://h:1", -1, {}},
        {"ftp://h", -1, {}},
        {"zan://h", -1, {}},
        {"ZANPGM", -1, {}},
    });
}

TEST(UrlParser, ParsersOverrideOnlyTheirOwnKeys) {
    Core::Ref<Core::Map> map(new Core::TreeMap());
    map->insert(Core::Value(ConfigKeys::TRANSPORT_DISCOVERY_URL), Core::Value("zanpgm"));
    map->insert(Core::Value(ConfigKeys::ZANPGM_MULTICAST_NETWORK), Core::Value("keep"));
    Core::Ref<Core::String> text(new Core::String("zanpgm://7888//k=v"));
    ASSERT_EQ(0, UrlParser::parseDiscovery(map.get(), text.get()));
    EXPECT_STREQ("keep", map->getValue(Core::Value(ConfigKeys::ZANPGM_MULTICAST_NETWORK))
                             ->getString()->c_str());
    EXPECT_STREQ("zanpgm://7888//k=v",
                 map->getValue(Core::Value(ConfigKeys::TRANSPORT_DISCOVERY_URL))->getString()->c_str());
}

}  // namespace
