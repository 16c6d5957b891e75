#pragma once

#include <cstdint>

#include "core/collection/Map.h"
#include "core/lang/String.h"

// The endpoint texts of a member (discovery, listen, remote discovery, remote
// listen and router listen URLs, and the member name) checked and split into
// configuration keys. Each parser works on the text trimmed of blanks, tabs
// and newlines, writes only into the given map, and answers 0 on acceptance
// and -1 on refusal; an empty text is accepted and writes nothing. A refusal
// carries no message: the caller names the field.
class UrlParser {
public:
    // "node.name"; never refuses.
    static int32_t parseMemberName(Core::Map* config, Core::String* text);
    // "tcp://interface:port" under "transport.listen.url".
    static int32_t parseListen(Core::Map* config, Core::String* text);
    // A TCP list ("tcp://h:p;h2:p2", optionally "?remote=true&num_connections=3")
    // or one of the multicast forms ("zanpgm://dport/network/props",
    // "zankx://service/network/daemon", "zanxqm://dport/network/props"). A
    // refused TCP form has already written its keys; an unknown scheme writes
    // nothing.
    static int32_t parseDiscovery(Core::Map* config, Core::String* text);
    // "tcp://address:port": address, port and URL keys of the remote client.
    static int32_t parseRemoteDiscovery(Core::Map* config, Core::String* text);
    // "tcp://interface:port" where a proxy accepts remote clients.
    static int32_t parseRemoteListen(Core::Map* config, Core::String* text);
    // "tcp://interface:port" where the site receiver accepts routers.
    static int32_t parseRouterListen(Core::Map* config, Core::String* text);
};
