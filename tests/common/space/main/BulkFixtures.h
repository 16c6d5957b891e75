#pragma once

// What the clear, clean and update-all tests share: the request processor's
// host with distinct request ids, wired to a real entry store, and the
// writes a seeder's slice hands to the space's actor.

#include <string>
#include <vector>

#include "RequestFixtures.h"
#include "common/space/main/message/ClearAck.h"
#include "common/space/main/message/ClearAllReq.h"
#include "common/space/main/message/ClearReq.h"
#include "common/space/main/message/UpdateAllReq.h"
#include "common/space/main/request/AsyncResponse.h"
#include "common/space/main/request/SpaceRequest.h"
#include "common/space/main/store/StoreFixtures.h"
#include "common/space/query/filter/FilterTranslator.h"
#include "common/space/query/filter/SpaceFilter.h"
#include "common/space/query/filter/UpdateStmt.h"

namespace BulkFix {

// Request ids count up from 1000, lock ids from 5000; the actor can be made
// to refuse hand-overs after a number of them.
class BulkHost : public ReqFix::RouteHost {
public:
    Core::Ref<Core::Exception> createRequestId(Core::Ref<Core::ResourceId>& out) override {
        out = id(++lastRequestId);
        return nullptr;
    }
    Core::Ref<Core::Exception> createLockId(Core::Ref<Core::ResourceId>& out) override {
        out = id(++lastLockId);
        return nullptr;
    }
    Core::Ref<Core::Exception> postToActor(Core::Object* object, int32_t priority) override {
        if (refusePostsAfter == 0) return XQ_ERROR(Core::StringValue("actor_stopped"), "stopped");
        if (refusePostsAfter > 0) --refusePostsAfter;
        return RouteHost::postToActor(object, priority);
    }
    std::vector<Core::MemberId> getSeederMembers() const override {
        std::vector<Core::MemberId> out;
        for (uint16_t port : seederPorts) out.push_back(member(port));
        return out;
    }
    Core::TupleDef* getTupleDef() const override { return tupleDef; }
    Core::Lock* getSpaceLock() const override { return requestLock.get(); }
    // With a store, keys settle and requests wait on them there, as on a
    // member.
    bool isKeyComplete(Core::Tuple* key) const override {
        return entries ? entries->isComplete(key) : RouteHost::isKeyComplete(key);
    }
    void pendReqs(Core::Tuple* key, SpaceReqList* list) override {
        if (entries)
            entries->pendReqs(key, list);
        else
            RouteHost::pendReqs(key, list);
    }

    uint64_t lastRequestId = 1000;
    uint64_t lastLockId = 5000;
    int refusePostsAfter = -1;  // -1: never
    std::vector<uint16_t> seederPorts;
    Core::TupleDef* tupleDef = nullptr;
    EntryManager* entries = nullptr;
    Core::Ref<Core::Mutex> requestLock{new Core::Mutex()};
};

// Marks every query's statistics record aborted, as an administrator would.
class AbortingStats : public QueryStatsSpace {
public:
    Core::Ref<Core::Exception> putQueryStats(QueryStats* stats) override {
        stats->setAbort(true);
        return nullptr;
    }
};

// A processor whose host is a BulkHost and whose space has a real entry store
// of "orders" (key "id"; "a" long, "s" and "note" strings).
struct BulkFixture : ReqFix::ProcessorFixture<RequestProcessor> {
    BulkFixture() {
        bulk = new BulkHost();
        bulk->tupleDef = store.def->getTupleDef();
        host = bulk;
        manager->initialize(host.get());
        components->m_responseHost = host;
        components->m_entryManager = store.store.get();
        processor->initialize(components.get());
        def->setReplicationCount(1);
    }
    ~BulkFixture() override {
        // The writes hold their handler, which holds the processor and so the
        // host that keeps them.
        host->posted.clear();
        host->delivered.clear();
    }

    void fill(long count, long a = 1) {
        for (long i = 1; i <= count; ++i) store.put({i, a});
    }

    // The clear that a clear-all of filter gives this seeder (instance 0),
    // asked by member requester.
    Core::Ref<ClearReq> clearFor(const char* filter, uint16_t requester = 1) {
        Core::Ref<SpaceFilter> compiled(new SpaceFilter(filter));
        EXPECT_FALSE(compiled->initialize("orders"));
        EXPECT_FALSE(compiled->validate(store.def->getTupleDef(), store.def->getKeyDef()));
        Core::Ref<ClearAllReq> all(new ClearAllReq(ReqTest::id(10).get(), compiled.get()));
        Core::Ref<ClearReq> clear(new ClearReq(
            Core::Ref<Core::ResourceId>(new Core::ResourceId(member(requester), 11)).get(), all.get(), 7));
        return clear;
    }

    // The update-all child for this seeder (instance 0, current view).
    Core::Ref<UpdateAllReq> updateFor(const char* text, bool inPlace) {
        FilterTranslator translator("orders");
        Core::Ref<UpdateStmt> stmt;
        Core::Ref<Core::Exception> err = translator.parse(stmt, text);
        EXPECT_FALSE(err) << text << ": " << (err ? err->toString() : "");
        if (stmt) {
            EXPECT_FALSE(stmt->verify(store.def->getTupleDef(), inPlace));
        }
        Core::Ref<UpdateAllReq> update(new UpdateAllReq(ReqTest::id(12).get(), stmt.get(), inPlace, nullptr));
        update->setInstanceNum(0);
        update->setViewNum(7);
        update->setViewNumSet(true);
        return update;
    }

    // The writes handed to the actor so far, in order.
    std::vector<SpaceRequest*> writes() const {
        std::vector<SpaceRequest*> out;
        for (const auto& p : host->posted)
            if (auto* r = dynamic_cast<SpaceRequest*>(p.first.get())) out.push_back(r);
        return out;
    }

    // Answers the writes from index from on, as their owners would.
    void answer(size_t from, size_t to) {
        std::vector<SpaceRequest*> all = writes();
        for (size_t i = from; i < to && i < all.size(); ++i) {
            Core::Ref<SpaceAck> ack(new SpaceAck(all[i]->getMessage()));
            all[i]->acknowledge(ack.get(), nullptr);
        }
    }

    // The answers that reached the local requester: counts of the ClearAcks
    // ("f" marks the final one) and the code of any refusal.
    std::vector<std::string> answers() const {
        std::vector<std::string> out;
        for (const auto& rsp : host->delivered) {
            if (auto* ack = dynamic_cast<ClearAck*>(rsp.get()))
                out.push_back(std::to_string(ack->getClearCount()) + (ack->isLast() ? "f" : ""));
            else if (auto* nack = dynamic_cast<SpaceNack*>(rsp.get()))
                out.push_back(nack->getException() ? nack->getException()->getRootCause().str() : "nack");
        }
        return out;
    }

    TestStore::Store store;
    Core::Ref<BulkHost> bulk;
};

}  // namespace BulkFix
