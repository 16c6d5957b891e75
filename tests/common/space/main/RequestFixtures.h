#pragma once

// What the request processor's tests share: a host that records what the
// processor asks of its space, a connection that keeps what is answered over
// it, and small builders of routes and requests.

#include <gtest/gtest.h>
#include <climits>
#include <functional>
#include <sstream>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "common/gmp/Route.h"
#include "common/space/main/RequestHost.h"
#include "common/space/main/RequestProcessor.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/SpaceMemberDescriptor.h"
#include "common/space/main/SpaceReqList.h"
#include "common/space/main/StoreRetryMsg.h"
#include "common/space/main/message/CompleteReq.h"
#include "common/space/main/message/GetReq.h"
#include "common/space/main/message/GetSpaceStateReq.h"
#include "common/space/main/message/LockReq.h"
#include "common/space/main/message/CleanAck.h"
#include "common/space/main/message/CleanReq.h"
#include "common/space/main/message/UnlockAck.h"
#include "common/space/main/message/UnlockReq.h"
#include "common/space/main/message/PeerChangeReq.h"
#include "common/space/main/message/PutAck.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/PutUpdate.h"
#include "common/space/main/operation/OpResult.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/message/TakeUpdate.h"
#include "common/space/main/message/CommitReq.h"
#include "common/space/main/request/Fakes.h"
#include "common/space/persister/PersistReq.h"
#include "common/space/system/SpaceState.h"
#include "core/concurrency/Mutex.h"
#include "core/services/transport/base/UcConnection.h"
#include "support/CaptureLogger.h"

using namespace ReqTest;

namespace ReqFix {


constexpr int32_t SEEDER = SpaceMemberDescriptor::seeder_state;
constexpr int32_t DROPPING = SpaceMemberDescriptor::seeder_to_drop_state;

// A connection that keeps what is answered over it.
class KeptSends : public Core::UcConnection {
public:
    KeptSends() : Core::UcConnection(nullptr, DATA_MSG, nullptr, 0) {}
    Core::Ref<Core::Exception> connect() override { return nullptr; }
    Core::Ref<Core::Exception> disconnect() override { return nullptr; }
    Core::Ref<Core::Exception> sendRaw(Core::SendData*) override { return nullptr; }
    Core::Ref<Core::Exception> sendMsg(const Core::Value&, const Core::Value& body) override {
        sent.push_back(Core::Ref<Core::Object>::share(body.getObject()));
        return nullptr;
    }
    bool isOutgoing() const override { return false; }
    bool isConnected() const override { return true; }
    void setIsNoBlock(bool) override {}
    // The code of the last negative answer, "" when none was sent.
    std::string lastNack() const {
        auto* nack = sent.empty() ? nullptr : dynamic_cast<SpaceNack*>(sent.back().get());
        return nack && nack->getException() ? nack->getException()->getRootCause().str() : "";
    }
    std::vector<Core::Ref<Core::Object>> sent;
};

// The space as the request processor sees it. Members are named by port;
// the local member is port 1.
class RouteHost : public RequestHost {
public:
    // ResponseHost and RequestOwner
    const Core::StringValue& getModuleName() const override { return name; }
    WatchedSpace* getWatchedSpace() const override { return nullptr; }
    bool hasStateManager() const override { return stateManager; }
    bool getSpaceState(int32_t& s) const override {
        s = state;
        return stateKnown;
    }
    Core::Ref<Core::Exception> postToActor(Core::Object* object, int32_t priority) override {
        posted.emplace_back(Core::Ref<Core::Object>::share(object), priority);
        return nullptr;
    }
    bool hasNodeManager() const override { return true; }
    bool hasNode(const Core::MemberId& m) const override { return getNodeKind(m) != NO_NODE; }
    bool isRemoteClient() const override { return false; }
    Core::MemberId getLocalMemberId() const override { return member(local); }
    NodeKind getNodeKind(const Core::MemberId& m) const override {
        auto it = kinds.find(m.getPort());
        if (it != kinds.end()) return it->second;
        return peers.count(m.getPort()) ? MEMBER_NODE : NO_NODE;
    }
    Core::Ref<Core::Exception> sendToMember(const Core::MemberId&, const Core::StringValue&,
                                            SpaceRsp*) override {
        return nullptr;
    }
    Core::Ref<Core::Exception> sendToRemoteClient(const Core::MemberId&, const Core::StringValue&,
                                                  SpaceRsp*, bool, bool) override {
        return nullptr;
    }
    uint32_t getCurrentViewNum() const override { return viewNum; }
    bool hasRequestProcessor() const override { return true; }
    Core::Ref<Core::Exception> processSpaceReq(SpaceReq*) override { return nullptr; }
    Core::Ref<Core::Exception> sendNack(SpaceNack*) override { return nullptr; }
    Core::Ref<Core::Exception> createRequestId(Core::Ref<Core::ResourceId>& out) override {
        out = id(900);
        return nullptr;
    }
    bool isViewAccepted() const override { return viewAccepted; }

    // RequestHost
    int32_t getPeerState(const Core::MemberId& m) const override {
        auto it = peers.find(m.getPort());
        return it == peers.end() ? NO_NODE_STATE : it->second;
    }
    int32_t getLocalPeerState() const override { return localPeerState; }
    uint64_t getSeederCount() const override { return seederCount; }
    uint32_t getAcceptedViewNum() const override { return acceptedViewNum; }
    std::vector<Candidate> getSeeders(uint64_t) const override { return seeders; }
    Core::Ref<Core::Exception> sendObject(const Core::MemberId& m, NodeKind, const Core::StringValue& key,
                                          Core::Object* object) override {
        // What the receiver sees of the request: its position at that moment.
        auto* r = dynamic_cast<SpaceReq*>(object);
        sends.push_back({m.getPort(), key.str(), Core::Ref<Core::Object>::share(object),
                         r ? static_cast<int32_t>(r->getInstanceNum()) : -2, local});
        return nullptr;
    }
    bool getConnectionMember(Core::Connection* c, Core::MemberId& m) const override {
        auto it = connections.find(c);
        if (it == connections.end()) return false;
        m = member(it->second);
        return true;
    }
    bool servesClient(const Core::MemberId& proxy, const Core::MemberId& client) const override {
        return served.count({proxy.getPort(), client.getPort()}) != 0;
    }
    Core::Ref<Core::Exception> deliverResponse(SpaceRsp* rsp) override {
        delivered.push_back(Core::Ref<SpaceRsp>::share(rsp));
        return nullptr;
    }
    bool getMemoryStats(int64_t& resident, double& pct) const override {
        resident = residentBytes;
        pct = loadPct;
        return hasStats;
    }
    bool hasPersister() const override { return persister; }
    uint64_t getPersisterPendingSize() const override {
        ++pendingReads;
        if (persisterReadsLeft > 0 && --persisterReadsLeft == 0) persister = false;
        uint64_t now = pending;
        pending = pending > drainStep ? pending - drainStep : 0;
        return now;
    }
    bool isResetPending() const override { return resetPending; }
    void doReset() override {
        resetPending = false;
        ++resets;
    }
    bool isKeyComplete(Core::Tuple*) const override { return keyComplete; }
    void pendReqs(Core::Tuple*, SpaceReqList* list) override {
        for (uint64_t i = 0; i < list->size(); ++i) repended.push_back(list->at(i)->getRequestId());
    }
    Core::Ref<Core::Exception> readStoredSpaceState(bool& hasSpace, bool& found, int32_t& s) override {
        hasSpace = true;
        found = true;
        s = state;
        return nullptr;
    }

    struct Send {
        uint16_t port;
        std::string key;
        Core::Ref<Core::Object> object;
        int32_t instanceSeen;
        uint16_t from;
    };
    Core::Ref<Core::Exception> completeEntry(CompleteReq* c) override {
        completed.push_back({local, c->isUndoOnFailure()});
        return nullptr;
    }
    void publishUpdate(SpaceUpdate*, Route*, bool offRoute) override {
        published.push_back({local, offRoute});
    }
    void notifyLocal(SpaceUpdate*, Entry*, Entry*, uint32_t) override { notified.push_back(local); }
    void notifyTaken(TakeKind kind, Entry*, uint32_t) override {
        notified.push_back(local);
        takeKinds.push_back(kind);
    }
    bool willPersist() const override { return persists; }
    void addPendingUpdate(Core::Tuple*, SpaceUpdate*) override { ++pendingUpdates; }
    bool persists = false;
    int pendingUpdates = 0;
    std::vector<TakeKind> takeKinds;

    uint16_t local = 1;
    std::vector<std::pair<uint16_t, bool>> completed;
    std::vector<std::pair<uint16_t, bool>> published;
    std::vector<uint16_t> notified;
    Core::StringValue name{"ms.space"};
    bool stateManager = true;
    bool stateKnown = true;
    int32_t state = SpaceState::ready;
    uint32_t viewNum = 7;
    uint32_t acceptedViewNum = 7;
    bool viewAccepted = true;
    int32_t localPeerState = SEEDER;
    uint64_t seederCount = 3;
    std::map<uint16_t, int32_t> peers{{1, SEEDER}, {2, SEEDER}, {3, SEEDER}};
    std::map<uint16_t, NodeKind> kinds;
    std::vector<Candidate> seeders;
    std::map<Core::Connection*, uint16_t> connections;
    std::set<std::pair<uint16_t, uint16_t>> served;
    int64_t residentBytes = 0;
    double loadPct = 0;
    bool hasStats = false;
    mutable bool persister = false;
    mutable int persisterReadsLeft = -1;  // reads of the backlog before the persister goes
    mutable uint64_t pending = 0;
    uint64_t drainStep = 0;
    mutable int pendingReads = 0;
    bool resetPending = false;
    int resets = 0;
    bool keyComplete = true;
    std::vector<Core::ResourceId*> repended;
    std::vector<std::pair<Core::Ref<Core::Object>, int32_t>> posted;
    std::vector<Send> sends;
    std::vector<Core::Ref<SpaceRsp>> delivered;

    // View acceptance after completions.
    void acceptView() override { ++viewAccepts; }
    uint64_t getAwaitingCompletionCount() const override { return awaitingCompletion; }
    int viewAccepts = 0;
    uint64_t awaitingCompletion = 0;
};


inline Core::Ref<Route> routeOf(std::initializer_list<uint16_t> ports) {
    Core::Ref<Route> route(new Route());
    for (uint16_t p : ports) route->pushBack(member(p));
    return route;
}

inline std::vector<int32_t> positions(Route* route) {
    std::vector<int32_t> out;
    for (const auto& e : route->getEntries()) out.push_back(e.m_position);
    return out;
}

template <class T>
Core::Ref<T> request(uint64_t n, uint16_t requester = 1) {
    Core::Ref<T> m(new T());
    m->setRequestId(Core::Ref<Core::ResourceId>(new Core::ResourceId(member(requester), n)).get());
    return m;
}

inline std::string codeOf(const Core::Ref<Core::Exception>& err) { return err ? err->getRootCause().str() : ""; }

// Wires a processor of class P to the host (of class H), a request manager
// and a space definition, as the space does.
template <class P, class H = RouteHost>
struct ProcessorFixture : ::testing::Test {
    ProcessorFixture() {
        TestLog::CaptureLogger::install();
        unsetenv("xq_max_buffer_size");
        manager->initialize(host.get());
        components->m_moduleName = "ms.space";
        components->m_spaceName = "space";
        components->m_spaceDef = def;
        components->m_requestManager = manager;
        components->m_responseHost = host;
        processor->initialize(components.get());
    }
    ~ProcessorFixture() override {
        unsetenv("xq_max_buffer_size");
        RequestProcessor::forgetMemoryEstimate();
    }

    Core::Ref<H> host{new H()};
    Core::Ref<RequestManager> manager{new RequestManager()};
    Core::Ref<SpaceDef> def{new SpaceDef()};
    Core::Ref<SpaceComponents> components{new SpaceComponents()};
    Core::Ref<P> processor{new P()};
    Core::Ref<Core::Mutex> lock{new Core::Mutex()};
};

}  // namespace ReqFix
