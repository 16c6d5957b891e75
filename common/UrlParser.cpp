#include "common/UrlParser.h"

#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "common/ConfigKeys.h"
#include "core/lang/Utils.h"
#include "core/lang/Value.h"

namespace {

typedef Core::TVector<std::string> Pieces;

std::string trimmed(Core::String* text) {
    std::string s = text ? std::string(text->c_str()) : std::string();
    return Core::Utils::trim(s);
}

void put(Core::Map* config, const char* key, const std::string& text) {
    // Empty pieces all share the one empty string.
    Core::Value value = text.empty() ? Core::Value(static_cast<Core::Object*>(Core::String::getEmptyString()))
                                     : Core::Value(text.c_str());
    config->insert(Core::Value(key), value);
}

bool beginsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Only TCP endpoints are taken. Texts of one or two characters are let
// through, and "tcp", "tcp:" and "tcp:/" count as the scheme alone.
bool isTcpScheme(const std::string& text) {
    static const std::string scheme = "tcp://";
    const size_t n = text.size();
    if (n < 3) return true;
    if (n <= scheme.size()) return text == scheme.substr(0, n);
    return beginsWith(text, scheme.c_str());
}

// A trailing comma is tolerated; anything that makes a second address is not.
bool isSingleAddress(const std::string& text) { return Core::Utils::tokenize2(text, ",").size() <= 1; }

struct EndpointKeys {
    const char* interfaceKey;
    const char* portKey;
    const char* urlKey;
    bool keepFirstTwoOfMany;
};

int32_t parseEndpoint(Core::Map* config, Core::String* text, const EndpointKeys& keys) {
    const std::string url = trimmed(text);
    if (url.empty()) return 0;
    if (!isTcpScheme(url) || !isSingleAddress(url)) return -1;
    Pieces parts = Core::Utils::tokenize(url, "/");
    if (parts.size() != 2) return -1;
    const std::string& address = parts[1];
    Pieces pieces = Core::Utils::tokenize2(address, ":");
    if (pieces.size() == 1) {
        // "h:" names the interface and leaves the port open; a bare "h"
        // names no port at all.
        if (pieces[0].size() == address.size()) return -1;
        put(config, keys.interfaceKey, pieces[0]);
    } else if (pieces.size() == 2 || (pieces.size() > 2 && keys.keepFirstTwoOfMany)) {
        put(config, keys.interfaceKey, pieces[0]);
        put(config, keys.portKey, pieces[1]);
    }
    put(config, keys.urlKey, url);
    return 0;
}

bool readInt32(const std::string& text, int32_t& out) {
    std::istringstream in(text);
    int32_t n = 0;
    if (!(in >> n)) return false;
    if (in.peek() != std::char_traits<char>::eof()) return false;
    out = n;
    return true;
}

int32_t parseTcpDiscovery(Core::Map* config, const std::string& url) {
    // Every problem is noted and the parse goes on, so the keys are written
    // even for a refused text.
    bool failed = !isTcpScheme(url) || !isSingleAddress(url);
    std::string base = url;
    bool remote = false;
    Pieces query = Core::Utils::tokenize2(url, "?");
    if (query.size() >= 2) {
        put(config, ConfigKeys::TRANSPORT_DISCOVERY_URL, url);
        base = query[0];
        std::map<std::string, std::string> properties;  // byte order of names
        Pieces items = Core::Utils::tokenize2(query[1], "&");
        for (uint64_t i = 0; i < items.size(); ++i) {
            Pieces pair = Core::Utils::tokenize2(items[i], "=");
            if (pair.size() != 2) {
                failed = true;
                break;
            }
            properties[pair[0]] = pair[1];
        }
        for (const auto& property : properties) {
            if (property.first == "remote") {
                if (property.second == "true")
                    remote = true;
                else if (property.second == "false")
                    remote = false;
                else
                    failed = true;
            } else if (property.first == "num_connections") {
                int32_t count = 0;
                if (readInt32(property.second, count))
                    config->insert(Core::Value(ConfigKeys::NUM_CONNECTIONS), Core::Value(count));
                else
                    failed = true;
            } else {
                failed = true;
            }
        }
    }
    if (remote) {
        // A remote client reaches the metaspace through proxies only.
        put(config, ConfigKeys::TRANSPORT_REMOTE_DISCOVERY_URL, base);
    } else {
        put(config, ConfigKeys::GMP_TRANSPORT, "tcp");
        put(config, ConfigKeys::GMP_TRANSPORT_URL, base);
        put(config, ConfigKeys::TRANSPORT_DISCOVERY_URL, base);
        put(config, ConfigKeys::TRANSPORT_DISCOVERY, "zanpgm");
    }
    return failed ? -1 : 0;
}

struct MulticastKeys {
    const char* piece3;
    const char* piece4;
    const char* piece5;
    bool writeEmpty;
};

int32_t parseMulticastDiscovery(Core::Map* config, const std::string& url, const MulticastKeys& keys,
                                bool isXqm) {
    put(config, ConfigKeys::GMP_TRANSPORT, "multicast");
    if (isXqm) put(config, ConfigKeys::TRANSPORT_DISCOVERY, "zanxqm");
    // scheme ":" "" port network rest
    Pieces pieces = Core::Utils::tokenize2(url, "/");
    Pieces scheme = Core::Utils::tokenize2(pieces[0], ":");
    if (scheme.size() > 0) put(config, ConfigKeys::TRANSPORT_DISCOVERY, scheme[0]);
    const char* pieceKeys[] = {keys.piece3, keys.piece4, keys.piece5};
    for (uint64_t i = 2; i < 5 && i < pieces.size(); ++i) {
        if (!pieces[i].empty() || keys.writeEmpty) put(config, pieceKeys[i - 2], pieces[i]);
    }
    put(config, ConfigKeys::TRANSPORT_DISCOVERY_URL, url);
    return 0;
}

}  // namespace

int32_t UrlParser::parseMemberName(Core::Map* config, Core::String* text) {
    const std::string name = trimmed(text);
    if (!name.empty()) put(config, ConfigKeys::NODE_NAME, name);
    return 0;
}

int32_t UrlParser::parseListen(Core::Map* config, Core::String* text) {
    const std::string url = trimmed(text);
    if (url.empty()) return 0;
    if (!isTcpScheme(url) || !isSingleAddress(url)) return -1;
    put(config, ConfigKeys::TRANSPORT_LISTEN_URL, url);
    return 0;
}

int32_t UrlParser::parseDiscovery(Core::Map* config, Core::String* text) {
    const std::string url = trimmed(text);
    if (url.empty()) return 0;
    if (beginsWith(url, "tcp")) return parseTcpDiscovery(config, url);
    if (beginsWith(url, "zankx"))
        return parseMulticastDiscovery(
            config, url,
            {ConfigKeys::ZANKX_SERVICE, ConfigKeys::ZANKX_NETWORK, ConfigKeys::ZANKX_DAEMON, true},
            false);
    if (beginsWith(url, "zanpgm"))
        return parseMulticastDiscovery(config, url,
                                       {ConfigKeys::ZANPGM_DPORT, ConfigKeys::ZANPGM_MULTICAST_NETWORK,
                                        ConfigKeys::ZANPGM_USER_CONFIG, false},
                                       false);
    if (beginsWith(url, "zanxqm"))
        return parseMulticastDiscovery(config, url,
                                       {ConfigKeys::ZANXQM_DPORT, ConfigKeys::ZANXQM_MULTICAST_NETWORK,
                                        ConfigKeys::ZANXQM_USER_CONFIG, false},
                                       true);
    return -1;
}

int32_t UrlParser::parseRemoteDiscovery(Core::Map* config, Core::String* text) {
    return parseEndpoint(config, text,
                         {ConfigKeys::REMOTE_ADDRESS, ConfigKeys::REMOTE_PORT,
                          ConfigKeys::TRANSPORT_REMOTE_DISCOVERY_URL, true});
}

int32_t UrlParser::parseRemoteListen(Core::Map* config, Core::String* text) {
    return parseEndpoint(config, text,
                         {ConfigKeys::TCP_REMOTE_LISTEN_INTERFACE, ConfigKeys::TCP_REMOTE_LISTEN_PORT,
                          ConfigKeys::TCP_REMOTE_LISTEN_URL, false});
}

int32_t UrlParser::parseRouterListen(Core::Map* config, Core::String* text) {
    return parseEndpoint(config, text,
                         {ConfigKeys::TCP_ROUTER_LISTEN_INTERFACE, ConfigKeys::TCP_ROUTER_LISTEN_PORT,
                          ConfigKeys::TCP_ROUTER_LISTEN_URL, false});
}
