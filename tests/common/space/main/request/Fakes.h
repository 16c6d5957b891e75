#pragma once

// Small stand-ins for the space around the requests in flight: the owner the
// request manager asks, an asynchronous caller's handler and request ids.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/space/main/RequestManager.h"
#include "common/space/main/message/SpaceReq.h"
#include "common/space/main/request/RequestOwner.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/system/ClientStats.h"
#include "common/watchdog/TimeoutTarget.h"
#include "common/watchdog/WatchedSpace.h"
#include "core/concurrency/Mutex.h"
#include "core/model/ObjectHandler.h"
#include "core/services/basic/MemberId.h"
#include "core/services/basic/ResourceId.h"

namespace ReqTest {

inline Core::MemberId member(uint16_t port) { return Core::MemberId(1000, 0x7f000001, port, 1); }

inline Core::Ref<Core::ResourceId> id(uint64_t n) {
    return Core::Ref<Core::ResourceId>(new Core::ResourceId(member(1), n));
}

inline Core::Ref<SpaceReq> req(uint64_t n) {
    return Core::Ref<SpaceReq>(new SpaceReq(id(n).get(), nullptr, 0));
}

class FakeHandler : public Core::ObjectHandler {
public:
    Core::Ref<Core::Exception> handleObject(Core::Object* object, int32_t priority) override {
        received.emplace_back(Core::Ref<Core::Object>::share(object), priority);
        return nullptr;
    }
    void cancelObject(Core::Object*) override {}
    int32_t getDefaultPriority() const override { return 2; }
    std::vector<std::pair<Core::Ref<Core::Object>, int32_t>> received;
};

// A space as the watchdog sees it: records the time-outs it is asked to raise.
class FakeTarget : public TimeoutTarget {
public:
    explicit FakeTarget(const char* n = "$members") : name(n) {}
    Core::StringValue getName() const override { return name; }
    Core::Ref<Core::Exception> handleSpaceTimeout(SpaceRequest* r) override { return note('S', r); }
    Core::Ref<Core::Exception> handleProtocolTimeout(SpaceRequest* r) override { return note('P', r); }
    Core::Ref<Core::Exception> handleLockTimeout(SpaceRequest* r) override { return note('L', r); }
    Core::Ref<Core::Exception> handleRouteTimeout(SpaceRequest* r) override { return note('R', r); }
    Core::Ref<Core::Exception> note(char kind, SpaceRequest* r) {
        raised.emplace_back(kind, Core::Ref<SpaceRequest>::share(r));
        return refuse ? XQ_ERROR(Core::StringValue("actor_stopped"), "stopped") : nullptr;
    }
    // The kinds raised so far, in order, e.g. "SPL".
    std::string kinds() const {
        std::string k;
        for (const auto& r : raised) k += r.first;
        return k;
    }
    Core::StringValue name;
    bool refuse = false;
    std::vector<std::pair<char, Core::Ref<SpaceRequest>>> raised;
};

class FakeOwner : public RequestOwner {
public:
    const Core::StringValue& getModuleName() const override { return name; }
    WatchedSpace* getWatchedSpace() const override { return watched.get(); }
    bool hasStateManager() const override { return stateManager; }
    bool getSpaceState(int32_t& s) const override {
        s = state;
        return stateKnown;
    }
    Core::Ref<Core::Exception> postToActor(Core::Object* object, int32_t priority) override {
        return actor->handleObject(object, priority);
    }
    bool hasNodeManager() const override { return nodeManager; }
    bool hasNode(const Core::MemberId& m) const override { return nodes.count(m.getPort()) > 0; }
    ClientStats* getClientStats() override { return clientStats.get(); }

    Core::StringValue name{"ms.space"};
    Core::Ref<WatchedSpace> watched;
    Core::Ref<FakeHandler> actor{new FakeHandler()};
    bool stateManager = true;
    bool stateKnown = true;
    int32_t state = STATE_READY;
    bool nodeManager = true;
    std::set<uint16_t> nodes;
    Core::Ref<ClientStats> clientStats{new ClientStats()};
};

}  // namespace ReqTest
