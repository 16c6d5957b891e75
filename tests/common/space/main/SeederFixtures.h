#pragma once

// The request processor's tests of requests over every seeder: the shared
// route host with a seeder map, fresh request ids, sends that can be made to
// fail, an entry store, the query statistics kept, a worker pool that keeps
// what it is given, and a processor wired to them with a request manager
// and, when a test asks, the real response processor behind the host.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "RequestFixtures.h"
#include "common/space/main/RequestManager.h"
#include "common/space/main/ResponseProcessor.h"
#include "common/space/main/message/CursorReq.h"
#include "common/space/main/message/SpaceReq.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/query/main/result/QueryStats.h"
#include "common/space/system/QueryStatsSpace.h"
#include "core/model/WorkerPool.h"
#include "core/system/Log.h"
#include "core/system/Logger.h"
#include "store/StoreFixtures.h"

namespace SeederFix {

using ReqTest::member;

// Keeps the records of running queries and how each was handed back.
class KeptStats : public QueryStatsSpace {
public:
    Core::Ref<Core::Exception> putQueryStats(QueryStats* stats) override {
        running.push_back(Core::Ref<QueryStats>::share(stats));
        return nullptr;
    }
    Core::Ref<Core::Exception> takeQueryStats(QueryStats* stats, QueryStats::Status status) override {
        taken.emplace_back(Core::Ref<QueryStats>::share(stats), status);
        return nullptr;
    }
    std::vector<Core::Ref<QueryStats>> running;
    std::vector<std::pair<Core::Ref<QueryStats>, QueryStats::Status>> taken;
};

// Keeps what it is handed instead of running it.
class KeptPool : public Core::WorkerPool {
public:
    Core::Ref<Core::Exception> handleObject(Core::Object* object, int32_t priority) override {
        queued.emplace_back(Core::Ref<Core::Object>::share(object), priority);
        return nullptr;
    }
    std::vector<std::pair<Core::Ref<Core::Object>, int32_t>> queued;
};

// Every line of one module, at all levels, while it lives.
class ModuleLog : public Core::Logger {
public:
    explicit ModuleLog(const char* module) : m_module(module), m_previous(Core::Log::m_logger.exchange(this)) {}
    ~ModuleLog() override { Core::Log::m_logger.store(m_previous); }
    bool isLogEnabled(const Core::StringValue& module, Core::LogDefs::Level) const override {
        return module == m_module;
    }
    void log(const Core::StringValue&, Core::LogDefs::Level, Core::LogDefs::Format, const char*, int, const char*,
             const std::string& text) override {
        lines.push_back(text);
    }
    bool contains(const std::string& part) const {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;

private:
    Core::StringValue m_module;
    Core::Logger* m_previous;
};

class SeederHost : public ReqFix::RouteHost {
public:
    std::vector<Core::MemberId> getSeederMembers() const override {
        std::vector<Core::MemberId> out;
        for (uint16_t port : seederPorts) out.push_back(member(port));
        return out;
    }
    Core::Ref<Core::Exception> createRequestId(Core::Ref<Core::ResourceId>& out) override {
        if (idsRefused) return XQ_ERROR(SpaceErrors::REQUESTID_NOT_AVAILABLE, "no ids");
        out = ReqTest::id(++lastId);
        return nullptr;
    }
    Core::Ref<Core::Exception> sendObject(const Core::MemberId& m, NodeKind kind, const Core::StringValue& key,
                                          Core::Object* object) override {
        if (failSends.count(m.getPort())) return XQ_ERROR("socket_closed", "peer went away");
        return RouteHost::sendObject(m, kind, key, object);
    }
    Core::Ref<Core::Exception> deliverResponse(SpaceRsp* rsp) override {
        if (onDeliver) onDeliver(rsp);
        RouteHost::deliverResponse(rsp);
        return responses ? responses->processSpaceRsp(rsp) : nullptr;
    }
    Core::TupleDef* getTupleDef() const override { return tupleDef; }
    Core::IndexDef* getKeyIndexDef() const override { return keyDef; }
    QueryStatsSpace* getQueryStatsSpace() const override { return statsSpace; }
    int32_t getMinReplicaCount() const override { return minReplicaCount; }
    uint32_t getSeederState() const override { return seederState; }
    Core::StringValue getLocalMemberName() const override { return "member-one"; }
    Core::WorkerPool* getWorkerPool() const override { return pool; }
    void countSeederInvoke() override { ++invokeCount; }
    Core::Ref<Core::Exception> sendToClient(const Core::MemberId& client, const Core::StringValue& key,
                                            Core::Object* object, bool relay, bool all) override {
        clientSends.push_back({client.getPort(), key.str(), relay, all});
        if (onClientSend) onClientSend(object);
        return sendObject(client, REMOTE_CLIENT_NODE, key, object);
    }

    struct ClientSend {
        uint16_t port;
        std::string key;
        bool relay;
        bool all;
    };
    std::vector<uint16_t> seederPorts;
    std::set<uint16_t> failSends;
    bool idsRefused = false;
    uint64_t lastId = 1000;
    std::function<void(SpaceRsp*)> onDeliver;
    std::function<void(Core::Object*)> onClientSend;
    Core::Ref<ResponseProcessor> responses;
    Core::TupleDef* tupleDef = nullptr;
    Core::IndexDef* keyDef = nullptr;
    QueryStatsSpace* statsSpace = nullptr;
    int32_t minReplicaCount = 1;
    uint32_t seederState = 0;
    Core::WorkerPool* pool = nullptr;
    int invokeCount = 0;
    std::vector<ClientSend> clientSends;
};

// A processor whose cursor pages are only noted.
class SeederProcessor : public RequestProcessor {
public:
    Core::Ref<Core::Exception> process(CursorReq* page) override {
        pages.push_back(Core::Ref<CursorReq>::share(page));
        return nullptr;
    }
    using RequestProcessor::process;
    std::vector<Core::Ref<CursorReq>> pages;
};

// A processor of class P over a seeder host and an entry store ("orders":
// key "id", nullable "a" and "s", indexes on both).
template <class P>
struct SeederFixture : ::testing::Test {
    SeederFixture() : SeederFixture(TestStore::SpaceOptions()) {}
    explicit SeederFixture(const TestStore::SpaceOptions& options) : store(options) {
        TestLog::CaptureLogger::install();
        manager->initialize(host.get());
        components->m_moduleName = "ms.space";
        components->m_spaceName = "space";
        components->m_spaceDef = def;
        components->m_requestManager = manager;
        components->m_responseHost = host;
        components->m_entryManager = store.store.get();
        processor->initialize(components.get());
        host->tupleDef = store.def->getTupleDef();
        host->keyDef = store.def->getKeyDef();
        host->statsSpace = stats.get();
        store.host.queryStats = stats.get();
    }

    // The response processor holds the components, which hold the host.
    ~SeederFixture() override { host->responses = nullptr; }

    // The real response processor takes what the host is handed.
    void withResponses() {
        host->responses = Core::Ref<ResponseProcessor>(new ResponseProcessor());
        host->responses->initialize(components.get());
    }

    // A request issued on this member: its record, as the space makes it.
    template <class R = SpaceRequest>
    Core::Ref<R> issue(SpaceReq* message) {
        Core::Ref<R> record(new R(message, lock.get(), SpaceRequest::ETERNAL_LIFE, SpaceRequest::ETERNAL_LIFE));
        manager->addRequest(message->getRequestId(), record.get());
        return record;
    }

    // Stores rows with ids from..to-1, "a" = id % 10.
    void fill(long from, long to) {
        for (long i = from; i < to; ++i) store.put({i, i % 10});
    }

    // The ports sent to, in order.
    std::vector<uint16_t> sentPorts() const {
        std::vector<uint16_t> out;
        for (const auto& s : host->sends) out.push_back(s.port);
        return out;
    }

    // The objects of class T sent to remote members, in order.
    template <class T>
    std::vector<T*> sentOf() const {
        std::vector<T*> out;
        for (const auto& s : host->sends)
            if (T* t = dynamic_cast<T*>(s.object.get())) out.push_back(t);
        return out;
    }

    // The responses of class T handed to the local response processor.
    template <class T>
    std::vector<T*> deliveredOf() const {
        std::vector<T*> out;
        for (const auto& r : host->delivered)
            if (T* t = dynamic_cast<T*>(r.get())) out.push_back(t);
        return out;
    }

    TestStore::Store store;
    Core::Ref<SeederHost> host{new SeederHost()};
    Core::Ref<RequestManager> manager{new RequestManager()};
    Core::Ref<SpaceDef> def{new SpaceDef()};
    Core::Ref<SpaceComponents> components{new SpaceComponents()};
    Core::Ref<P> processor{new P()};
    Core::Ref<Core::Mutex> lock{new Core::Mutex()};
    Core::Ref<KeptStats> stats{new KeptStats()};
};

}  // namespace SeederFix
