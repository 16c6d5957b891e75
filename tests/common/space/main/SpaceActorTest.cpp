// The space actor on its own thread, over a host that records what the actor
// asks of its space: dispatch and access rights, signals, timers and
// time-outs, stop, profiling and dumps.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/admin/AdminRequest.h"
#include "common/gmp/Route.h"
#include "common/space/main/FullSpaceDef.h"
#include "common/space/main/RequestManager.h"
#include "common/space/main/SpaceActor.h"
#include "common/space/main/SpaceActorHost.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/SpaceTimers.h"
#include "common/space/main/message/CancelReq.h"
#include "common/space/main/message/ClearReq.h"
#include "common/space/main/message/GetReq.h"
#include "common/space/main/message/GetSpaceStateReq.h"
#include "common/space/main/message/InvokeKeyReq.h"
#include "common/space/main/message/LockReq.h"
#include "common/space/main/message/MapReq.h"
#include "common/space/main/message/PeerChangeReq.h"
#include "common/space/main/message/PutReq.h"
#include "common/space/main/message/QueryReq.h"
#include "common/space/main/message/SpaceAck.h"
#include "common/space/main/message/SpaceNack.h"
#include "common/space/main/message/SyncReq.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/message/TimerMsg.h"
#include "common/space/main/message/UnlockReq.h"
#include "common/space/main/message/UpdateReq.h"
#include "common/space/main/request/AsyncResponse.h"
#include "common/space/main/request/BatchRequest.h"
#include "common/space/main/request/Fakes.h"
#include "common/space/system/SpaceState.h"
#include "common/watchdog/TimeoutTarget.h"
#include "common/watchdog/WatchedSpace.h"
#include "core/collection/FieldDef.h"
#include "core/collection/HashMap.h"
#include "core/collection/IndexDefList.h"
#include "core/collection/StringList.h"
#include "core/collection/TreeMap.h"
#include "core/collection/TreeSet.h"
#include "core/concurrency/Mutex.h"
#include "core/concurrency/Semaphore.h"
#include "core/lang/CoreErrors.h"
#include "core/lang/String.h"
#include "core/security/controller/SecurityProvider.h"
#include "core/services/transport/base/Dispatcher.h"
#include "core/services/transport/base/ReceiveEvent.h"
#include "core/services/transport/base/UcConnection.h"
#include "core/system/Log.h"
#include "core/system/Logger.h"
#include "core/time/Timer.h"

using Core::Ref;
using namespace ReqTest;

namespace {

// Every line of every level, for the FINE and FINEST lines.
class AllLines : public Core::Logger {
public:
    bool isLogEnabled(const Core::StringValue&, Core::LogDefs::Level) const override { return true; }
    void log(const Core::StringValue&, Core::LogDefs::Level, Core::LogDefs::Format, const char*, int,
             const char*, const std::string& text) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.push_back(text);
    }
    size_t count(const std::string& part) {
        std::lock_guard<std::mutex> guard(m_mutex);
        size_t n = 0;
        for (const std::string& line : m_lines)
            if (line.find(part) != std::string::npos) ++n;
        return n;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_lines.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

AllLines& lines() {
    static AllLines* logger = new AllLines();
    return *logger;
}

// Access granted by a table of rights per space; records what was asked.
class RightsTable : public Core::SecurityProvider {
public:
    bool isAclVerifier() const override { return true; }
    bool isActive() const override { return true; }
    Ref<Core::Exception> checkAccess(const Core::StringValue& resource, const Core::StringValue& name,
                                     int access) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        asked.push_back(access);
        metaspaces.push_back(resource.str());
        auto it = granted.find(name.str());
        int have = it == granted.end() ? 0 : it->second;
        if ((have & access) == access) return nullptr;
        return XQ_ERROR(Core::StringValue("acl_error"), "denied " + std::to_string(access));
    }
    std::vector<int> takeAsked() {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::vector<int> out;
        out.swap(asked);
        return out;
    }
    std::map<std::string, int> granted;
    std::vector<std::string> metaspaces;

private:
    std::mutex m_mutex;
    std::vector<int> asked;
};

// The space as its actor sees it. Requests are registered with a real
// request manager, responses complete them, everything else is recorded.
class ActorHost : public SpaceActorHost {
public:
    using R = Ref<Core::Exception>;
    R processSpaceRequest(SpaceRequest* request) override {
        note("request");
        if (gate) gate->take(Core::WAIT_FOREVER);
        if (requestError) return XQ_ERROR(Core::StringValue(requestError), "refused");
        manager->addRequest(request->getMessage()->getRequestId(), request);
        return nullptr;
    }
    R processSpaceReq(SpaceReq* request) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        reqs.push_back(Ref<SpaceReq>::share(request));
        calls.push_back("req");
        return reqError ? XQ_ERROR(Core::StringValue(reqError), "no") : nullptr;
    }
    void sendNack(SpaceReq*, SpaceNack* nack) override {
        std::lock_guard<std::mutex> guard(m_mutex);
        nacks.push_back(nack->getException() ? nack->getException()->getRootCause().str() : "");
    }
    R processRetryMsg(StoreRetryMsg*) override { return note("retry"); }
    R processSpaceRsp(SpaceRsp* response) override {
        note("rsp");
        SpaceRequest* request = manager->getRequest(response->getRequestId());
        if (!request) return nullptr;
        if (auto* nack = dynamic_cast<SpaceNack*>(response))
            request->acknowledge(nack, manager.get());
        else if (auto* ack = dynamic_cast<SpaceAck*>(response))
            request->acknowledge(ack, manager.get());
        return nullptr;
    }
    R processSpaceUpdate(SpaceUpdate*) override { return note("update"); }
    R processAsyncResponse(AsyncResponse*, OpResult*) override { return note("async"); }
    bool isSystemSpace() const override { return systemSpace; }
    Core::SecurityProvider* getSecurityProvider() const override { return provider.get(); }
    Core::StringValue getMetaspaceName() const override { return "ms"; }
    Core::Lock* getSpaceLock() const override { return lock.get(); }
    R createRequestId(Ref<Core::ResourceId>& out) override {
        if (idError) return XQ_ERROR(Core::CoreErrors::OBJECT_NOT_INITIALIZED, "no member id");
        out = id(nextId++);
        return nullptr;
    }
    uint32_t getCurrentViewNum() const override { return viewNum; }
    bool getConnectionMember(Core::Connection* c, Core::MemberId& m) const override {
        if (c != peerConnection) return false;
        m = member(peerPort);
        return true;
    }
    bool isSpaceMember(const Core::MemberId& m) const override { return m.getPort() == memberPort; }
    Core::StringValue getStateCause() const override { return cause; }
    void streamSpace(std::ostream& out, int indent) const override {
        out << std::string(static_cast<size_t>(indent), '\t') << "<Space>test</Space>";
    }
    void addJoinedRemoteClients() override { note("remote_clients"); }
    R scanForOutstandingReqs() override { return step("outstanding"); }
    R scanForEviction() override { return step("eviction"); }
    R scanForExpiration(bool) override { return step("expiration"); }
    R scanForPersist() override { return step("persist"); }
    R scanForSNPersist() override { return step("sn_persist"); }
    R collectSpaceStats() override { return step("stats"); }
    R clearConsistencyCheckMap() override { return step("consistency"); }
    R logSpaceStatsHistory() override { return step("stats_history"); }
    void updateClientStats() override { note("client_stats"); }
    int32_t getPersistInterval() const override { return 2000; }
    int32_t getStatsInterval() const override { return 5000; }
    R commitTransaction(Core::ResourceId*) override { return note("commit"); }
    R rollbackTransaction(Core::ResourceId*) override { return note("rollback"); }
    FullSpaceDef* getFullSpaceDef() const override { return def.get(); }
    void setFullSpaceDef(FullSpaceDef* d) override {
        note("set_def");
        def = Ref<FullSpaceDef>::share(d);
    }
    R addIndexToBuild(Core::IndexDef* index) override { return note("add_index " + index->getName().str()); }
    void dropIndex(Core::IndexDef* index) override { note("drop_index " + index->getName().str()); }
    R buildIndexes() override { return note("build"); }
    R setRouter(Core::Map*) override {
        if (routerError) return XQ_ERROR(SpaceErrors::ROUTER_NOT_ATTACHED, "no router");
        return note("set_router");
    }
    R installPersister(Core::Object*) override { return note("install_persister"); }
    R installRouter(Core::Object*) override {
        note("install_router");
        return seederError ? XQ_ERROR(Core::StringValue("seeder_failed"), "toSeeder") : nullptr;
    }
    R sendToRemoteClients(Core::Map* map) override {
        const Core::Value* name = map->getValue(Core::Value("name"));
        return note(std::string("to_clients ") + (name && name->getString() ? name->getString()->c_str() : ""));
    }
    void detachAll() override { note("detach_all"); }
    R sendRecoverToManager(Core::Map*) override { return note("recover"); }
    void setCurrentSpaceState(SpaceState* next) override { note("state " + std::to_string(next->m_state)); }
    bool hasPersisterSpace() const override { return persisterInUse; }
    bool isPersisterInUse() const override { return persisterInUse; }
    R reInitPersister() override { return XQ_ERROR(Core::StringValue("state_failed"), "no"); }

    R note(const std::string& call) {
        std::lock_guard<std::mutex> guard(m_mutex);
        calls.push_back(call);
        return nullptr;
    }
    R step(const std::string& call) {
        note(call);
        return call == failingStep ? XQ_ERROR(Core::StringValue("scan_failed"), call) : nullptr;
    }
    std::vector<std::string> takeCalls() {
        std::lock_guard<std::mutex> guard(m_mutex);
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    size_t countCalls(const std::string& call) {
        std::lock_guard<std::mutex> guard(m_mutex);
        size_t n = 0;
        for (const std::string& c : calls) n += c == call;
        return n;
    }

    Ref<RequestManager> manager{new RequestManager()};
    Ref<RightsTable> provider;
    Ref<Core::Mutex> lock{new Core::Mutex()};
    Ref<FullSpaceDef> def;
    Ref<Core::Semaphore> gate;
    Core::Connection* peerConnection = nullptr;
    uint16_t peerPort = 0;
    uint16_t memberPort = 0;
    bool systemSpace = false;
    bool persisterInUse = false;
    bool idError = false;
    bool routerError = false;
    bool seederError = false;
    const char* requestError = nullptr;
    const char* reqError = nullptr;
    std::string failingStep;
    std::string cause;
    uint32_t viewNum = 7;
    uint64_t nextId = 500;
    std::vector<Ref<SpaceReq>> reqs;
    std::vector<std::string> nacks;
    std::vector<std::string> calls;

private:
    std::mutex m_mutex;
};

// A connection that carries nothing; only its identity matters.
class Peer : public Core::UcConnection {
public:
    Peer() : Core::UcConnection(nullptr, DATA_MSG, nullptr, 0) {}
    Ref<Core::Exception> connect() override { return nullptr; }
    Ref<Core::Exception> disconnect() override { return nullptr; }
    Ref<Core::Exception> sendRaw(Core::SendData*) override { return nullptr; }
    Ref<Core::Exception> sendMsg(const Core::Value&, const Core::Value&) override { return nullptr; }
    bool isOutgoing() const override { return false; }
    bool isConnected() const override { return true; }
    void setIsNoBlock(bool) override {}
};

// The space's time-out handlers as the watchdog calls them: one signal map
// per expired request, handed to the actor at its default level.
class Timeouts : public TimeoutTarget {
public:
    explicit Timeouts(SpaceActor* a) : actor(a) {}
    Core::StringValue getName() const override { return "s"; }
    Ref<Core::Exception> handleSpaceTimeout(SpaceRequest* r) override { return post("space.space_timeout", r); }
    Ref<Core::Exception> handleProtocolTimeout(SpaceRequest* r) override {
        return post("space.protocol_timeout", r);
    }
    Ref<Core::Exception> handleLockTimeout(SpaceRequest* r) override { return post("space.lock_timeout", r); }
    Ref<Core::Exception> handleRouteTimeout(SpaceRequest*) override { return nullptr; }
    Ref<Core::Exception> post(const char* name, SpaceRequest* r) {
        Ref<Core::HashMap> map(new Core::HashMap());
        map->insert(Core::Value("name"), Core::Value(name));
        map->insert(Core::Value("space_request"), Core::Value(static_cast<Core::Object*>(r)));
        Ref<Core::Exception> err = actor->handleObject(map.get(), actor->getDefaultPriority());
        if (err) XQ_TRACE(err);
        return err;
    }
    SpaceActor* actor;
};

Ref<Core::HashMap> signal(const char* name) {
    Ref<Core::HashMap> map(new Core::HashMap());
    map->insert(Core::Value("name"), Core::Value(name));
    return map;
}

std::string rootOf(SpaceRequest* request) {
    auto* nack = dynamic_cast<SpaceNack*>(request->getResponse());
    return nack && nack->getException() ? nack->getException()->getRootCause().str() : "";
}

std::string rootMsgOf(SpaceRequest* request) {
    auto* nack = dynamic_cast<SpaceNack*>(request->getResponse());
    return nack && nack->getException() ? nack->getException()->getRootMsg().str() : "";
}

template <class M>
Ref<M> message(uint64_t n) {
    Ref<M> m(new M());
    m->setRequestId(id(n).get());
    return m;
}

class SpaceActorTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = Core::Log::m_logger.load();
        Core::Log::m_logger.store(&lines());
        lines().clear();
        components = new SpaceComponents();
        components->m_moduleName = "ms.s";
        components->m_spaceName = "s";
        components->m_actorHost = &host;
        components->m_requestManager = host.manager;
        owner.watched = new WatchedSpace(nullptr);
        host.manager->initialize(&owner);
        actor = new SpaceActor();
        ASSERT_FALSE(actor->initialize(components.get()));
    }
    void TearDown() override {
        if (host.gate) host.gate->give();
        actor->stop();
        actor = nullptr;
        Core::Log::m_logger.store(m_previous);
    }
    // Starts the loop and forgets what its start asked of the host.
    void start() {
        ASSERT_FALSE(actor->start());
        sync();
        host.takeCalls();
    }
    // Waits until everything queued before is handled: an admin request at
    // the last level is answered after all of it.
    void sync() {
        Ref<Core::TreeMap> map(new Core::TreeMap());
        map->insert(Core::Value("name"), Core::Value("admin.actor"));
        Ref<AdminRequest> admin(new AdminRequest(map.get()));
        ASSERT_FALSE(actor->handleObject(admin.get(), 2));
        ASSERT_FALSE(admin->waitForResponse(10000));
    }
    Ref<SpaceRequest> blocking(SpaceReq* m) {
        return Ref<SpaceRequest>(new SpaceRequest(m, host.lock.get(), 100, 100));
    }

    ActorHost host;
    FakeOwner owner;
    Ref<SpaceComponents> components;
    Ref<SpaceActor> actor;

private:
    Core::Logger* m_previous = nullptr;
};

// --- frame and hand-off

TEST_F(SpaceActorTest, FrameAndRegistration) {
    EXPECT_EQ(1, actor->getDefaultPriority());
    EXPECT_FALSE(actor->isSpaceProfiled());
    EXPECT_EQ(0u, actor->getProfile()->size());
    EXPECT_EQ("ms.s", actor->getModuleName().str());
    EXPECT_EQ("ms.s", actor->getThreadName().str());
    EXPECT_EQ(3, actor->getQueue()->getMaxPriority());

    Ref<SpaceActor> bare(new SpaceActor());
    Ref<SpaceComponents> empty(new SpaceComponents());
    EXPECT_EQ(Core::CoreErrors::NULL_OBJECT, bare->initialize(empty.get())->getRootCause());

    // Registered under the module name at level 1, forgotten by stop.
    Ref<Core::Dispatcher> dispatcher(new Core::Dispatcher());
    Ref<SpaceActor> joined(new SpaceActor());
    ASSERT_FALSE(joined->initialize(components.get(), dispatcher.get()));
    EXPECT_TRUE(dispatcher->hasReceiver(Core::Value("ms.s")));
    EXPECT_FALSE(joined->stop());
    EXPECT_FALSE(dispatcher->hasReceiver(Core::Value("ms.s")));
}

TEST_F(SpaceActorTest, StartAddsJoinedRemoteClientsBeforeTheFirstObject) {
    Ref<SpaceRequest> request = blocking(message<GetReq>(1).get());
    ASSERT_FALSE(actor->handleObject(request.get(), 2));
    ASSERT_FALSE(actor->start());
    sync();
    std::vector<std::string> calls = host.takeCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ("remote_clients", calls[0]);
    EXPECT_EQ("request", calls[1]);
}

TEST_F(SpaceActorTest, HandOffAfterStopSaysSpaceNotConnected) {
    for (bool started : {false, true}) {
        SCOPED_TRACE(started);
        Ref<SpaceActor> a(new SpaceActor());
        ASSERT_FALSE(a->initialize(components.get()));
        if (started) {
            ASSERT_FALSE(a->start());
        }
        ASSERT_FALSE(a->stop());
        Ref<SpaceRequest> request = blocking(message<GetReq>(1).get());
        Ref<Core::Exception> err = a->handleObject(request.get(), 2);
        ASSERT_TRUE(err);
        EXPECT_EQ(SpaceErrors::PEER_INVALID, err->getLastCause());
        EXPECT_EQ("space not connected", err->getLastMsg().str());
        EXPECT_EQ(Core::CoreErrors::ACTOR_STOPPED, err->getRootCause());
        EXPECT_FALSE(request->getResponse());
    }
    EXPECT_EQ(0u, host.countCalls("request"));
}

// --- access rights

TEST_F(SpaceActorTest, RightsCoverEveryRequestMessage) {
    auto put = [](bool lock, bool compare) {
        Ref<PutReq> m = message<PutReq>(1);
        m->setDoLock(lock);
        m->setDoCompare(compare);
        return Ref<SpaceReq>::share(m.get());
    };
    auto take = [](bool compare) {
        Ref<TakeReq> m = message<TakeReq>(1);
        m->setDoCompare(compare);
        return Ref<SpaceReq>::share(m.get());
    };
    const struct {
        const char* what;
        Ref<SpaceReq> m;
        int32_t rights;
    } cases[] = {
        {"put", put(false, false), 1},
        {"put and lock", put(true, false), 9},
        {"compare-and-put", put(false, true), 3},
        {"update", message<UpdateReq>(1), 1},
        {"get", message<GetReq>(1), 2},
        {"take", take(false), 4},
        {"compare-and-take", take(true), 6},
        {"lock", message<LockReq>(1), 8},
        {"unlock", message<UnlockReq>(1), 8},
        {"query", message<QueryReq>(1), 64},
        {"invoke", message<InvokeKeyReq>(1), 1024},
        {"clear", message<ClearReq>(1), 16384},
        {"space state", message<GetSpaceStateReq>(1), 0},
        {"peer change", Ref<SpaceReq>(new PeerChangeReq(id(1).get(), PeerChangeReq::JOIN, false)), 0},
        {"cancel", Ref<SpaceReq>(new CancelReq(id(1).get(), id(2).get())), 0},
        {"seeder list", Ref<SpaceReq>(new MapReq(id(1).get(), "space.get_seeders")), 0},
        {"tuple size", Ref<SpaceReq>(new MapReq(id(1).get(), "tuple_size")), 64},
        {"replication", message<SyncReq>(1), 0},
        {"unknown class", message<SpaceReq>(1), -1},
        {"no message", nullptr, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.rights, SpaceActor::rightsOf(c.m.get())) << c.what;
}

TEST_F(SpaceActorTest, AccessCheckAsksTheProviderOutsideSystemAndCompanionSpaces) {
    host.provider = new RightsTable();
    host.provider->granted["s"] = 1 | 2;
    start();

    // Allowed: processed and registered.
    Ref<SpaceRequest> get = blocking(message<GetReq>(1).get());
    ASSERT_FALSE(actor->handleObject(get.get(), 2));
    // Refused: woken at once with the provider's error, never registered.
    Ref<PutReq> putLock = message<PutReq>(2);
    putLock->setDoLock(true);
    Ref<SpaceRequest> refused = blocking(putLock.get());
    ASSERT_FALSE(actor->handleObject(refused.get(), 2));
    ASSERT_FALSE(refused->block(10000));
    EXPECT_EQ("acl_error", rootOf(refused.get()));
    sync();
    EXPECT_EQ((std::vector<int>{2, 9}), host.provider->takeAsked());
    EXPECT_EQ("ms", host.provider->metaspaces.front());
    EXPECT_EQ(1u, host.countCalls("request"));
    EXPECT_EQ(1u, host.manager->size());
    EXPECT_TRUE(host.manager->getRequest(id(1).get()));
    EXPECT_FALSE(host.manager->getRequest(id(2).get()));

    // An asynchronous caller that is refused hears of it too.
    Ref<FakeHandler> handler(new FakeHandler());
    Ref<SpaceRequest> async(new SpaceRequest(handler.get(), nullptr, message<TakeReq>(3).get(),
                                             host.lock.get(), 100, 100));
    ASSERT_FALSE(actor->handleObject(async.get(), 2));
    sync();
    ASSERT_EQ(1u, handler->received.size());
    handler->received.clear();
    EXPECT_EQ("acl_error", rootOf(async.get()));
    EXPECT_EQ(std::vector<int>{4}, host.provider->takeAsked());

    // System spaces and persister or router spaces are never checked.
    const struct {
        const char* name;
        bool system;
    } skipped[] = {{"$pstore", false}, {"$rsite", false}, {"orders", true}};
    for (const auto& c : skipped) {
        Ref<SpaceComponents> other(new SpaceComponents());
        other->m_moduleName = "ms.x";
        other->m_spaceName = c.name;
        other->m_actorHost = &host;
        host.systemSpace = c.system;
        Ref<SpaceActor> a(new SpaceActor());
        ASSERT_FALSE(a->initialize(other.get()));
        Ref<SpaceRequest> r = blocking(message<ClearReq>(9).get());
        EXPECT_FALSE(a->checkAccess(r.get())) << c.name;
    }
    EXPECT_TRUE(host.provider->takeAsked().empty());
}

// --- dispatch

TEST_F(SpaceActorTest, TransactionPairs) {
    start();
    const struct {
        int32_t kind;
        const char* call;
    } cases[] = {{0, nullptr}, {1, "commit"}, {2, "rollback"}, {3, nullptr}};
    for (const auto& c : cases) {
        Ref<Core::Pair> pair(new Core::Pair(Core::Value(id(40).get()), Core::Value(c.kind)));
        ASSERT_FALSE(actor->handleObject(pair.get(), 1));
        sync();
        std::vector<std::string> calls = host.takeCalls();
        if (c.call)
            EXPECT_EQ(std::vector<std::string>{c.call}, calls) << c.kind;
        else
            EXPECT_TRUE(calls.empty()) << c.kind;
    }
    EXPECT_EQ(1u, lines().count("[bad_object]"));
    // A pair without a transaction id changes nothing.
    Ref<Core::Pair> noId(new Core::Pair(Core::Value(1), Core::Value(1)));
    ASSERT_FALSE(actor->handleObject(noId.get(), 1));
    sync();
    EXPECT_TRUE(host.takeCalls().empty());
}

TEST_F(SpaceActorTest, DispatchByKindAndErrorsStayInTheLoop) {
    start();
    // A failing request message is answered with a nack, not logged.
    host.reqError = "bad_req";
    ASSERT_FALSE(actor->handleObject(message<GetReq>(1).get(), 1));
    sync();
    EXPECT_EQ(std::vector<std::string>{"bad_req"}, host.nacks);
    EXPECT_EQ(0u, lines().count("unhandled_exception"));
    host.reqError = nullptr;

    // A failing local request is answered and logged.
    host.requestError = "no_node";
    Ref<SpaceRequest> failing = blocking(message<GetReq>(2).get());
    ASSERT_FALSE(actor->handleObject(failing.get(), 2));
    sync();
    EXPECT_EQ(2u, host.nacks.size());
    EXPECT_EQ(1u, lines().count("[unhandled_exception]"));
    // ... except a closed socket, which waits for the request's re-send.
    host.requestError = "socket_closed";
    ASSERT_FALSE(actor->handleObject(blocking(message<GetReq>(3).get()).get(), 2));
    sync();
    EXPECT_EQ(2u, host.nacks.size());
    EXPECT_EQ(1u, lines().count("SOCKET CLOSED hence ignoring exception"));
    host.requestError = nullptr;

    // A peer's message carries its connection; an unknown payload is dropped.
    Ref<Peer> peer(new Peer());
    Ref<Core::ReceiveEvent> event(new Core::ReceiveEvent(peer.get()));
    event->setBody(Core::Value(message<GetReq>(4).get()));
    ASSERT_FALSE(actor->handleObject(event.get(), 1));
    Ref<Core::ReceiveEvent> odd(new Core::ReceiveEvent(peer.get()));
    odd->setBody(Core::Value(Ref<Core::String>(new Core::String("odd")).get()));
    ASSERT_FALSE(actor->handleObject(odd.get(), 1));
    sync();
    ASSERT_FALSE(host.reqs.empty());
    EXPECT_EQ(peer.get(), host.reqs.back()->getConnection());
    EXPECT_EQ(1u, lines().count("[bad_object]"));

    // An asynchronous completion needs its pending operation.
    Ref<SpaceRequest> noClosure(new SpaceRequest(actor.get(), nullptr, message<GetReq>(5).get(),
                                                 host.lock.get(), 100, 100));
    ASSERT_FALSE(actor->handleObject(Ref<AsyncResponse>(new AsyncResponse(noClosure.get())).get(), 1));
    Ref<SpaceRequest> badClosure(new SpaceRequest(actor.get(), peer.get(), message<GetReq>(6).get(),
                                                  host.lock.get(), 100, 100));
    ASSERT_FALSE(actor->handleObject(Ref<AsyncResponse>(new AsyncResponse(badClosure.get())).get(), 1));
    sync();
    EXPECT_EQ(1u, lines().count("bad_rsp"));
    EXPECT_EQ(1u, lines().count("no closure"));
    EXPECT_EQ(1u, lines().count("invalid closure"));
    EXPECT_EQ(0u, host.countCalls("async"));
}

TEST_F(SpaceActorTest, WithoutALoggerLinesGoToStandardError) {
    std::ostringstream captured;
    // Put back on every way out, and only once the loop has ended.
    struct Restore {
        SpaceActor* actor;
        std::streambuf* previous;
        ~Restore() {
            actor->stop();
            std::cerr.rdbuf(previous);
            Core::Log::m_logger.store(&lines());
        }
    } restore{actor.get(), std::cerr.rdbuf(captured.rdbuf())};
    Core::Log::m_logger.store(nullptr);
    ASSERT_FALSE(actor->start());
    ASSERT_FALSE(actor->handleObject(Ref<Core::String>(new Core::String("odd")).get(), 1));
    Ref<Core::HashMap> log = signal("space.log");
    log->insert(Core::Value("space"), Core::Value(static_cast<Core::Object*>(components.get())));
    log->insert(Core::Value("module_name"), Core::Value("ms.s"));
    ASSERT_FALSE(actor->handleObject(log.get(), 2));
    sync();
    ASSERT_FALSE(actor->stop());
    EXPECT_NE(std::string::npos, captured.str().find("processObject [bad_object] ")) << captured.str();
    EXPECT_NE(std::string::npos, captured.str().find("processMap <Space>test</Space>\n")) << captured.str();
}

TEST_F(SpaceActorTest, SetOfRequestsIsHandedOnOneByOneAtTheUsersLevel) {
    Ref<Core::TreeSet> set(new Core::TreeSet());
    for (uint64_t n : {11, 12, 13}) set->insert(Core::Value(blocking(message<GetReq>(n).get()).get()));
    start();
    ASSERT_FALSE(actor->handleObject(set.get(), 1));
    sync();  // the set was handed on behind this one
    sync();
    EXPECT_EQ(3u, host.countCalls("request"));
    EXPECT_EQ(3u, host.manager->size());

    // An element that is not a request is refused by the queue; the
    // requests behind it are answered with that refusal, not left waiting.
    Ref<Core::TreeSet> mixed(new Core::TreeSet());
    Ref<Core::TreeMap> adminMap(new Core::TreeMap());
    Ref<AdminRequest> odd(new AdminRequest(adminMap.get()));
    std::vector<Ref<SpaceRequest>> behind;
    for (uint64_t n : {21, 22}) {
        behind.push_back(blocking(message<GetReq>(n).get()));
        mixed->insert(Core::Value(behind.back().get()));
    }
    mixed->insert(Core::Value(odd.get()));
    ASSERT_EQ(odd.get(), mixed->front()->getObject()) << "sorted first by class name";
    ASSERT_FALSE(actor->handleObject(mixed.get(), 1));
    for (auto& r : behind) {
        ASSERT_FALSE(r->block(10000));
        EXPECT_EQ(Core::CoreErrors::NULL_OBJECT.str(), rootOf(r.get()));
    }
    sync();
    sync();
    EXPECT_EQ(3u, host.countCalls("request"));
    EXPECT_EQ(1u, lines().count("[unhandled_exception]"));
}

// --- signals

TEST_F(SpaceActorTest, FailedSetRouterComesBackAsAReplyWithANack) {
    host.routerError = true;
    start();
    Ref<Core::HashMap> map = signal("space.set_router");
    Ref<Core::Semaphore> sem(new Core::Semaphore(0));
    map->insert(Core::Value("signal"), Core::Value(sem.get()));
    ASSERT_FALSE(actor->handleObject(map.get(), 2));
    ASSERT_TRUE(sem->tryTake(10000));
    sync();
    EXPECT_FALSE(sem->tryTake(0)) << "given once";
    auto* nack = dynamic_cast<SpaceNack*>(map->getValue(Core::Value("response"))->getObject());
    ASSERT_TRUE(nack);
    EXPECT_EQ(SpaceErrors::ROUTER_NOT_ATTACHED, nack->getException()->getRootCause());
    EXPECT_EQ("space.set_router_reply", std::string(map->getValue(Core::Value("name"))->getString()->c_str()));
    EXPECT_EQ(actor.get(), map->getValue(Core::Value("handler"))->getObject());
    EXPECT_EQ(0u, host.countCalls("install_router"));
    EXPECT_EQ(0u, lines().count("unhandled_exception"));
}

TEST_F(SpaceActorTest, InstallRepliesGiveTheSemaphoreOnce) {
    start();
    const struct {
        const char* name;
        bool ack;
        bool seederFails;
        const char* install;
        const char* answer;
    } cases[] = {
        {"space.set_persister_reply", false, false, nullptr, "persister_not_attached"},
        {"space.set_persister_reply", true, false, "install_persister", ""},
        {"space.set_router_reply", true, false, "install_router", ""},
        {"space.set_router_reply", true, true, "install_router", "seeder_failed"},
        {"space.clear_router_reply", true, false, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.ack ? " ack" : " nack"));
        host.seederError = c.seederFails;
        Ref<Core::HashMap> map = signal(c.name);
        Ref<Core::Semaphore> sem(new Core::Semaphore(0));
        map->insert(Core::Value("signal"), Core::Value(sem.get()));
        Ref<Core::Exception> refusal = XQ_ERROR(SpaceErrors::PERSISTER_NOT_ATTACHED, "x");
        Ref<SpaceRsp> rsp = c.ack ? Ref<SpaceRsp>(new SpaceAck()) : Ref<SpaceRsp>(new SpaceNack(refusal.get()));
        map->insert(Core::Value("response"), Core::Value(rsp.get()));
        ASSERT_FALSE(actor->handleObject(map.get(), 0));
        ASSERT_TRUE(sem->tryTake(10000));
        sync();
        EXPECT_FALSE(sem->tryTake(0));
        std::vector<std::string> calls = host.takeCalls();
        EXPECT_EQ(c.install ? std::vector<std::string>{c.install} : std::vector<std::string>{}, calls);
        auto* nack = dynamic_cast<SpaceNack*>(map->getValue(Core::Value("response"))->getObject());
        EXPECT_EQ(c.answer, nack ? nack->getException()->getRootCause().str() : std::string());
    }
    EXPECT_EQ(1u, lines().count("toSeeder failed on route space : "));
}

// Definitions with indexes of the given names on field c.
Ref<FullSpaceDef> defWith(const std::vector<const char*>& indexes, int32_t persistence = SpaceDef::NO_PERSISTENCE) {
    Ref<SpaceDef> space(new SpaceDef());
    space->setSpaceName("s");
    space->setPersistenceType(static_cast<SpaceDef::PersistenceType>(persistence));
    Ref<Core::TupleDef> tuple(new Core::TupleDef());
    for (const char* f : {"a", "c"}) {
        Ref<Core::FieldDef> field(new Core::FieldDef(f, Core::FieldDef::FIELD_STRING, false));
        tuple->putFieldDef(field.get());
    }
    Ref<Core::IndexDef> key(new Core::IndexDef());
    key->setName("key");
    key->addFieldName("a");
    Ref<Core::StringList> distribution(new Core::StringList());
    Ref<Core::IndexDefList> list(new Core::IndexDefList());
    for (const char* n : indexes) {
        Ref<Core::IndexDef> index(new Core::IndexDef());
        index->setName(n);
        index->addFieldName("c");
        list->addIndexDef(index.get());
    }
    Ref<FullSpaceDef> def(new FullSpaceDef());
    Ref<Core::Exception> err = def->initialize(space.get(), tuple.get(), key.get(), distribution.get(), list.get());
    EXPECT_FALSE(err) << (err ? err->toString() : "");
    return def;
}

TEST_F(SpaceActorTest, AlterAddsAndDropsIndexesByName) {
    host.def = defWith({"a_idx"});
    start();
    const struct {
        std::vector<const char*> next;
        std::vector<std::string> calls;
    } cases[] = {
        {{"b_idx"},
         {"to_clients space.alter_space", "add_index b_idx", "drop_index a_idx", "set_def", "build"}},
        {{"b_idx"}, {"to_clients space.alter_space", "set_def"}},
    };
    for (const auto& c : cases) {
        Ref<Core::HashMap> map = signal("space.alter_space");
        map->insert(Core::Value("full_space_def"), Core::Value(defWith(c.next).get()));
        ASSERT_FALSE(actor->handleObject(map.get(), 0));
        sync();
        EXPECT_EQ(c.calls, host.takeCalls());
    }
    // Without a definition: forwarded to the clients, then refused.
    ASSERT_FALSE(actor->handleObject(signal("space.alter_space").get(), 0));
    sync();
    EXPECT_EQ(std::vector<std::string>{"to_clients space.alter_space"}, host.takeCalls());
    EXPECT_EQ(1u, lines().count("null_object"));
}

TEST_F(SpaceActorTest, SignalsFromPeersAreOnlyForwardedRecoveries) {
    Ref<Peer> peer(new Peer());
    host.peerConnection = peer.get();
    host.peerPort = 5;
    host.def = defWith({"a_idx"});
    start();
    auto fromPeer = [&](Ref<Core::HashMap> map) {
        Ref<Core::ReceiveEvent> event(new Core::ReceiveEvent(peer.get()));
        event->setBody(Core::Value(map.get()));
        ASSERT_FALSE(actor->handleObject(event.get(), 1));
        sync();
    };
    Ref<Core::HashMap> alter = signal("space.alter_space");
    alter->insert(Core::Value("full_space_def"), Core::Value(defWith({"b_idx"}).get()));
    host.memberPort = 5;
    fromPeer(alter);
    fromPeer(signal("spaceActor.reset_profile"));
    EXPECT_TRUE(host.takeCalls().empty());
    EXPECT_EQ(2u, lines().count("Refused signal"));

    host.memberPort = 6;  // the peer is not a member of the space
    fromPeer(signal("space.recover_space"));
    EXPECT_TRUE(host.takeCalls().empty());
    host.memberPort = 5;
    fromPeer(signal("space.recover_space"));
    EXPECT_EQ(std::vector<std::string>{"recover"}, host.takeCalls());
}

TEST_F(SpaceActorTest, SignalTableEdges) {
    start();
    const struct {
        Ref<Core::HashMap> map;
        const char* logged;  // the code logged, or null for none
        std::vector<std::string> calls;
    } cases[] = {
        {signal("space.state_update"), "bad_object", {}},
        {signal(""), "bad_object", {}},
        {signal("space.add_listener_def"), "null_object", {}},
        {signal("update_site_state"), "site_state is null", {}},
        {signal("remove_site_state"), nullptr, {}},
        {signal("space.suspend_persistence"), nullptr, {}},
        {signal("space.remove_remote_client"), nullptr, {}},
        {signal("space.continue_updates"), nullptr, {}},
        {signal("space.set_persister_reply"), "null_object", {}},
    };
    for (const auto& c : cases) {
        lines().clear();
        ASSERT_FALSE(actor->handleObject(c.map.get(), 1));
        sync();
        std::string name = c.map->getValue(Core::Value("name"))->getString()->c_str();
        EXPECT_EQ(c.calls, host.takeCalls()) << name;
        if (c.logged)
            EXPECT_EQ(1u, lines().count(c.logged)) << name;
        else
            EXPECT_EQ(0u, lines().count("unhandled_exception")) << name;
    }
}

TEST_F(SpaceActorTest, StateChangeReachesRemoteClientsFirstEvenWhenItFails) {
    // A shared-nothing space going to recover whose persister cannot be
    // re-initialised.
    host.def = defWith({}, SpaceDef::SHARED_NOTHING);
    host.persisterInUse = true;
    start();
    Ref<SpaceState> next(new SpaceState("s"));
    next->m_state = SpaceState::recover;
    Ref<SpaceState> previous(new SpaceState("s"));
    previous->m_state = SpaceState::ready;
    Ref<Core::HashMap> map = signal("persisted_space_state");
    map->insert(Core::Value("new_space_state"), Core::Value(next.get()));
    map->insert(Core::Value("old_space_state"), Core::Value(previous.get()));
    ASSERT_FALSE(actor->handleObject(map.get(), 1));
    sync();
    EXPECT_EQ((std::vector<std::string>{"to_clients space.state_update", "state 4"}), host.takeCalls());
    EXPECT_EQ(1u, lines().count("state_failed"));
}

// --- timers

TEST_F(SpaceActorTest, TimerWorkIsReArmedAlsoAfterAFailingStep) {
    start();
    Ref<FakeHandler> sink(new FakeHandler());
    const struct {
        uint32_t kind;
        const char* failing;
        std::vector<std::string> calls;
        int32_t interval;  // -1: not re-armed
    } cases[] = {
        {0, "", {}, -1},
        {1, "", {"outstanding", "eviction", "expiration"}, 1000},
        {1, "eviction", {"outstanding", "eviction"}, 1000},
        {3, "", {"persist"}, 2000},
        {9, "sn_persist", {"sn_persist"}, 2000},
        {5, "stats", {"stats"}, 5000},
        {6, "", {"stats_history"}, 60000},
        {6, "stats_history", {"stats_history"}, -1},  // a failed history run stops its timer
        {7, "", {"client_stats"}, 30000},
        {8, "", {"consistency"}, 180000},
        {4, "", {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        lines().clear();
        host.failingStep = c.failing;
        Ref<TimerMsg> tick(new TimerMsg(c.kind, nullptr));
        Ref<Core::Timer> timer(new Core::Timer(sink.get(), tick.get(), 1));
        tick->setTimer(timer.get());
        ASSERT_FALSE(actor->handleObject(tick.get(), 1));
        sync();
        EXPECT_EQ(c.calls, host.takeCalls());
        EXPECT_EQ(c.interval >= 0, timer->isActive());
        if (c.interval >= 0) {
            EXPECT_EQ(c.interval, timer->getInterval());
        }
        EXPECT_EQ(*c.failing ? 1u : 0u, lines().count("scan_failed"));
        timer->cancel();
    }
}

TEST_F(SpaceActorTest, UnknownTimerKindIsBadObject) {
    start();
    Ref<TimerMsg> tick(new TimerMsg(4, nullptr));
    ASSERT_FALSE(actor->handleObject(tick.get(), 1));
    sync();
    EXPECT_EQ(1u, lines().count("bad_object"));
}

TEST(SpaceTimersTest, KindsPerKindOfSpaceNoneArmedUntilStart) {
    auto def = [](int32_t type, int32_t policy) {
        Ref<SpaceDef> d(new SpaceDef());
        d->setPersistenceType(static_cast<SpaceDef::PersistenceType>(type));
        d->setPersistencePolicy(static_cast<SpaceDef::PersistencePolicy>(policy));
        return d;
    };
    const struct {
        const char* what;
        SpaceComponents::Kind kind;
        Ref<SpaceDef> def;
        bool stats;
        std::vector<uint32_t> kinds;
    } cases[] = {
        {"user", SpaceComponents::USER_SPACE, def(0, 0), false, {5, 1, 8}},
        {"shared-all async", SpaceComponents::USER_SPACE, def(1, 2), false, {5, 1, 3, 8}},
        {"shared-all sync", SpaceComponents::USER_SPACE, def(1, 1), false, {5, 1, 8}},
        {"shared-nothing", SpaceComponents::USER_SPACE, def(2, 2), false, {5, 1, 9, 8}},
        {"system", SpaceComponents::SYSTEM_SPACE, def(0, 0), false, {1}},
        {"space statistics", SpaceComponents::SYSTEM_SPACE, def(0, 0), true, {6, 1}},
        {"persister", SpaceComponents::PERSISTER_SPACE, def(0, 0), false, {1}},
        {"router", SpaceComponents::ROUTER_SPACE, def(0, 0), false, {1}},
    };
    Ref<FakeHandler> sink(new FakeHandler());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.kinds, SpaceTimers::kindsFor(c.kind, c.def.get(), c.stats));
        SpaceTimers timers;
        timers.create(sink.get(), c.kind, c.def.get(), c.stats);
        EXPECT_EQ(c.kinds, timers.getKinds());
        EXPECT_FALSE(timers.isAnyActive());
        ASSERT_FALSE(timers.start(100000, 100000, 100000, 100000));
        for (uint32_t k : c.kinds) EXPECT_TRUE(timers.getTimer(k)->isActive()) << k;
        timers.cancel();
        EXPECT_FALSE(timers.isAnyActive());
    }
}

// --- request time-outs, on a hand-driven clock

class TimeoutTest : public SpaceActorTest {
protected:
    void SetUp() override {
        SpaceActorTest::SetUp();
        target = new Timeouts(actor.get());
        owner.watched = new WatchedSpace(target.get(), [this] { return now.load(); });
        start();
    }
    // A request issued on this member and waiting for its answer.
    Ref<SpaceRequest> issue(uint64_t n, SpaceReq* m = nullptr) {
        Ref<SpaceReq> msg = m ? Ref<SpaceReq>::share(m) : Ref<SpaceReq>(message<GetReq>(n));
        Ref<SpaceRequest> request = blocking(msg.get());
        EXPECT_FALSE(actor->handleObject(request.get(), 2));
        sync();
        return request;
    }
    void advance(int64_t ms) {
        now += ms;
        owner.watched->scanForExpire();
        sync();
    }
    std::atomic<int64_t> now{1000};
    Ref<Timeouts> target;
};

TEST_F(TimeoutTest, SpaceAndProtocolTimeoutTexts) {
    owner.state = 0;  // not ready: filed for its space life
    host.cause = "not enough seeders";
    Ref<SpaceRequest> waiting = issue(21);
    owner.state = RequestOwner::STATE_READY;
    Ref<SpaceRequest> answered = issue(22);
    advance(100 * SpaceRequest::REQUEST_TTL_PERIOD);
    ASSERT_FALSE(waiting->block(10000));
    ASSERT_FALSE(answered->block(10000));
    EXPECT_EQ(SpaceErrors::SPACE_WAIT_TIMEOUT.str(), rootOf(waiting.get()));
    EXPECT_EQ("module_name=[ms.s], request_id=[" + id(21)->toString().str() + "] not enough seeders",
              rootMsgOf(waiting.get()));
    EXPECT_EQ(SpaceErrors::PROTOCOL_TIMEOUT.str(), rootOf(answered.get()));
    EXPECT_EQ("module_name=[ms.s], request_id=[" + id(22)->toString().str() + "]", rootMsgOf(answered.get()));
    EXPECT_EQ(0u, host.manager->size());

    // Without a cause the message ends with the bracket and a blank.
    owner.state = 0;
    host.cause = "";
    Ref<SpaceRequest> bare = issue(23);
    advance(100 * SpaceRequest::REQUEST_TTL_PERIOD);
    EXPECT_EQ("module_name=[ms.s], request_id=[" + id(23)->toString().str() + "] ", rootMsgOf(bare.get()));
}

TEST_F(TimeoutTest, LockTimeoutSendsACancelUnlessTheViewChanged) {
    Ref<Route> route(new Route());
    Ref<LockReq> m = message<LockReq>(31);
    m->setRoute(route.get());
    m->setViewNum(7);
    Ref<SpaceRequest> request = issue(31, m.get());
    request->setLockLives(4);
    // As when the owner answered that the entry is locked: watched for its
    // lock life only.
    owner.watched->removeRequest(request.get());
    request->setWaitingOnLock(true);

    // Same view: a cancel of the waiting request goes along its route.
    owner.watched->addRequest(WatchedSpace::GROUP_LOCK, request.get());
    advance(4 * SpaceRequest::REQUEST_TTL_PERIOD);
    ASSERT_EQ(1u, host.reqs.size());
    auto* cancel = dynamic_cast<CancelReq*>(host.reqs[0].get());
    ASSERT_TRUE(cancel);
    EXPECT_EQ(0, cancel->getCancelledRequestId()->compare(id(31).get()));
    EXPECT_EQ(0, cancel->getRequestId()->compare(id(500).get()));
    EXPECT_EQ(route.get(), cancel->getRoute());
    EXPECT_EQ(7u, cancel->getViewNum());
    EXPECT_TRUE(cancel->isViewNumSet());
    EXPECT_FALSE(request->getResponse());

    // A view change since: no cancel, a FINE line with both numbers.
    host.viewNum = 8;
    owner.watched->addRequest(WatchedSpace::GROUP_LOCK, request.get());
    advance(4 * SpaceRequest::REQUEST_TTL_PERIOD);
    EXPECT_EQ(1u, host.reqs.size());
    EXPECT_EQ(1u, lines().count("Not sending cancel since there is a view change from 7 to 8"));

    // No cancel can be made: the wait ends as a lock time-out.
    host.viewNum = 7;
    host.idError = true;
    owner.watched->addRequest(WatchedSpace::GROUP_LOCK, request.get());
    advance(4 * SpaceRequest::REQUEST_TTL_PERIOD);
    ASSERT_FALSE(request->block(10000));
    EXPECT_EQ(SpaceErrors::ENTRY_LOCK_TIMEOUT.str(), rootOf(request.get()));
    EXPECT_EQ(0u, host.manager->size());

    // A completed request is left alone.
    owner.watched->addRequest(WatchedSpace::GROUP_LOCK, request.get());
    advance(4 * SpaceRequest::REQUEST_TTL_PERIOD);
    EXPECT_EQ(1u, host.reqs.size());
}

TEST_F(TimeoutTest, ThreeLockTimeoutsAreProfiled) {
    actor->setSpaceProfile(true);
    Ref<SpaceRequest> done = issue(41);
    ASSERT_FALSE(actor->handleObject(Ref<SpaceAck>(new SpaceAck(message<GetReq>(41).get())).get(), 1));
    sync();
    ASSERT_TRUE(done->isComplete());
    for (int i = 0; i < 3; ++i) ASSERT_FALSE(target->handleLockTimeout(done.get()));
    sync();
    auto profile = [&] {
        Ref<Core::TreeMap> map(new Core::TreeMap());
        map->insert(Core::Value("name"), Core::Value("admin.space.profiler"));
        Ref<AdminRequest> admin(new AdminRequest(map.get()));
        EXPECT_FALSE(actor->handleObject(admin.get(), 0));
        EXPECT_FALSE(admin->waitForResponse(10000));
        return std::string(static_cast<Core::String*>(admin->getResponse().get())->c_str());
    };
    const std::string dump = profile();
    const std::string head = "\t\t<item>\n\t\t\t<name> HashMap.space.lock_timeout </name>\n\t\t\t<time> ";
    const size_t at = dump.find(head);
    ASSERT_NE(std::string::npos, at) << dump;
    const int64_t total = std::stoll(dump.substr(at + head.size()));
    EXPECT_NE(std::string::npos, dump.find(" </time>\n\t\t\t<count> 3 </count>\n\t\t\t<average> " +
                                           std::to_string(total / 3) + " </average>\n", at));
    // The local request counts under its message's class.
    EXPECT_NE(std::string::npos, dump.find("<name> GetReq </name>"));
    EXPECT_EQ(0u, host.reqs.size()) << "no cancel for a completed request";

    // Switching off keeps the entries; the reset signal empties them.
    actor->setSpaceProfile(false);
    EXPECT_NE(std::string::npos, profile().find("HashMap.space.lock_timeout"));
    ASSERT_FALSE(actor->handleObject(signal("spaceActor.reset_profile").get(), 1));
    sync();
    EXPECT_EQ(0u, actor->getProfile()->size());
}

// --- admin requests and dumps

TEST_F(SpaceActorTest, AdminRequests) {
    start();
    auto ask = [&](const char* name, int depth) {
        Ref<Core::TreeMap> map(new Core::TreeMap());
        map->insert(Core::Value("name"), Core::Value(name));
        map->insert(Core::Value("depth"), Core::Value(depth));
        Ref<AdminRequest> admin(new AdminRequest(map.get()));
        EXPECT_FALSE(actor->handleObject(admin.get(), 0));
        EXPECT_FALSE(admin->waitForResponse(10000));
        return admin->getResponse();
    };
    Ref<Core::Object> actorDump = ask("admin.actor", 2);
    std::string text = static_cast<Core::String*>(actorDump.get())->c_str();
    EXPECT_EQ(0u, text.find("\t\t<SpaceActor>\n"));
    EXPECT_EQ(text.size() - std::string("\n\t\t</SpaceActor>").size(), text.rfind("\n\t\t</SpaceActor>"));
    EXPECT_EQ(std::string::npos, text.find("SpaceActorProfiler")) << "profiling off";

    Ref<Core::Object> empty = ask("admin.space.profiler", 0);
    EXPECT_EQ("\t<SpaceActorProfiler>\n\t</SpaceActorProfiler>",
              std::string(static_cast<Core::String*>(empty.get())->c_str()));
    EXPECT_EQ("<Space>test</Space>", std::string(static_cast<Core::String*>(ask("admin.log", 3).get())->c_str()));

    Ref<Core::Object> refusal = ask("admin.verify", 0);
    auto* err = dynamic_cast<Core::Exception*>(refusal.get());
    ASSERT_TRUE(err);
    EXPECT_EQ(Core::CoreErrors::BAD_OBJECT, err->getRootCause());
    EXPECT_EQ("name=admin.verify", err->getRootMsg().str());

    std::ostringstream runnable;
    actor->streamRunnable(runnable, static_cast<Core::Format>(1), 1);
    EXPECT_EQ(0u, runnable.str().find("\t<SpaceActor>\n\t\t<queue>\n"));
}

// --- stop

TEST_F(SpaceActorTest, StopAnswersQueuedRequestsSignalsAndInFlight) {
    host.gate = new Core::Semaphore(0);
    start();
    // In flight: registered and waiting for an answer.
    Ref<SpaceRequest> inFlight = blocking(message<GetReq>(51).get());
    ASSERT_FALSE(actor->handleObject(inFlight.get(), 2));
    host.gate->give();
    sync();
    ASSERT_EQ(1u, host.manager->size());

    // Request 52 stops the loop at the gate; everything else waits behind.
    ASSERT_FALSE(actor->handleObject(blocking(message<GetReq>(52).get()).get(), 2));
    Ref<SpaceRequest> queued = blocking(message<GetReq>(53).get());
    Ref<FakeHandler> handler(new FakeHandler());
    Ref<SpaceRequest> queuedAsync(new SpaceRequest(handler.get(), nullptr, message<GetReq>(54).get(),
                                                   host.lock.get(), 100, 100));
    Ref<BatchRequest> batch(new BatchRequest(host.lock.get(), 2));
    Ref<Core::TreeSet> children(new Core::TreeSet());
    for (uint64_t n : {55, 56}) {
        Ref<SpaceRequest> child = blocking(message<GetReq>(n).get());
        batch->addChild(child.get());
        children->insert(Core::Value(child.get()));
    }
    Ref<Core::HashMap> sig = signal("space.set_router");
    Ref<Core::Semaphore> sem(new Core::Semaphore(0));
    sig->insert(Core::Value("signal"), Core::Value(sem.get()));
    Ref<Core::TreeMap> adminMap(new Core::TreeMap());
    adminMap->insert(Core::Value("name"), Core::Value("admin.actor"));
    Ref<AdminRequest> admin(new AdminRequest(adminMap.get()));
    for (Core::Object* o : std::initializer_list<Core::Object*>{queued.get(), queuedAsync.get(), children.get(),
                                                                 sig.get(), admin.get()})
        ASSERT_FALSE(actor->handleObject(o, 2));

    // The loop holds request 52 at the gate before the stop begins.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (host.countCalls("request") < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    std::thread stopper([this] { EXPECT_FALSE(actor->stop()); });
    // The stop object is queued at level 0 once the stop has begun.
    while (actor->getQueue()->getObjectCount(0) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    host.gate->give();
    stopper.join();

    EXPECT_EQ(Core::Actor::STOPPED, actor->getState());
    ASSERT_FALSE(batch->block(10000));
    for (SpaceRequest* r : {inFlight.get(), queued.get(), queuedAsync.get()}) {
        ASSERT_FALSE(r->block(10000));
        EXPECT_EQ("actor_stopped", rootOf(r)) << r->getMessage();
    }
    EXPECT_EQ(1u, handler->received.size());
    handler->received.clear();
    EXPECT_TRUE(batch->isComplete());
    EXPECT_TRUE(sem->tryTake(0));
    auto* nack = dynamic_cast<SpaceNack*>(sig->getValue(Core::Value("response"))->getObject());
    ASSERT_TRUE(nack);
    EXPECT_EQ("actor_stopped", nack->getException()->getRootCause().str());
    auto* answer = dynamic_cast<Core::Exception*>(admin->getResponse().get());
    ASSERT_TRUE(answer);
    EXPECT_EQ(0u, host.manager->size());
    // Listeners are detached last, after everyone was answered.
    std::vector<std::string> calls = host.takeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("detach_all", calls.back());
    EXPECT_EQ(2, std::count(calls.begin(), calls.end(), "request")) << "the queued ones never ran";
}

TEST_F(SpaceActorTest, StopOfAnActorThatNeverStartedAnswersItsQueue) {
    Ref<SpaceRequest> queued = blocking(message<GetReq>(61).get());
    ASSERT_FALSE(actor->handleObject(queued.get(), 2));
    ASSERT_FALSE(actor->stop());
    ASSERT_FALSE(queued->block(10000));
    EXPECT_EQ("actor_stopped", rootOf(queued.get()));
    EXPECT_EQ(0u, host.countCalls("request"));
}

}  // namespace
