// Get, take, lock and unlock from every member of a three-member space over
// TCP on 127.0.0.1, one replica per key, under synchronous and asynchronous
// replication; and a lock that waits on a key another member holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/space/main/message/GetAck.h"
#include "common/space/main/message/GetReq.h"
#include "common/space/main/message/LockReq.h"
#include "common/space/main/message/TakeAck.h"
#include "common/space/main/message/TakeReq.h"
#include "common/space/main/message/UnlockReq.h"
#include "tests/support/SpaceHarness.h"

using namespace SpaceTest;

namespace {

// The tests of one replication policy share its members, each on keys of
// its own: starting them waits on the discovery timers.
class KeyRequestClusterTest : public ::testing::TestWithParam<SpaceDef::ReplicationPolicy> {
protected:
    struct Shared {
        SpaceHarness harness;
        std::string failure;
    };
    static std::map<int, std::unique_ptr<Shared>>& shared() {
        static std::map<int, std::unique_ptr<Shared>> members;
        return members;
    }
    static Shared& sharedFor(SpaceDef::ReplicationPolicy policy) {
        std::unique_ptr<Shared>& s = shared()[policy];
        if (!s) {
            s.reset(new Shared());
            SpaceOptions options;
            options.replicationCount = 1;
            options.replication = policy;
            s->failure = s->harness.start(3, options);
        }
        return *s;
    }
    static void TearDownTestSuite() { shared().clear(); }

    KeyRequestClusterTest() : m_shared(sharedFor(GetParam())), harness(m_shared.harness) {}
    void SetUp() override { ASSERT_EQ("", m_shared.failure); }

    Ref<Core::ResourceId> newId(int i) {
        Ref<Core::ResourceId> id;
        EXPECT_FALSE(harness.member(i).host->createRequestId(id));
        return id;
    }
    Ref<Core::Tuple> key(int64_t k) { return harness.tuple(k, 0); }

    // A request of a local application of member i, handed to its actor.
    Ref<SpaceRequest> issue(int i, SpaceReq* message) {
        HarnessMember& m = harness.member(i);
        Ref<SpaceRequest> request(new SpaceRequest(message, m.host->getSpaceLock(), -1, -1));
        request->setLocalClient(true);
        if (m.actor->handleObject(request.get(), 2)) return Ref<SpaceRequest>();
        return request;
    }
    Ref<SpaceRequest> issueGet(int i, int64_t k) {
        return issue(i, Ref<GetReq>(new GetReq(newId(i).get(), key(k).get(), nullptr, "", nullptr, nullptr)).get());
    }
    Ref<SpaceRequest> issueTake(int i, int64_t k) {
        return issue(i, Ref<TakeReq>(new TakeReq(newId(i).get(), key(k).get(), nullptr, nullptr, -1, "", nullptr)).get());
    }
    Ref<SpaceRequest> issueLock(int i, int64_t k, Core::ResourceId* lockId, bool wait = false) {
        Ref<LockReq> r(new LockReq(newId(i).get(), key(k).get(), nullptr, lockId, -1, "", nullptr));
        r->setLockWait(wait);
        return issue(i, r.get());
    }
    Ref<SpaceRequest> issueUnlock(int i, int64_t k, Core::ResourceId* lockId) {
        Ref<Core::Tuple> t = key(k);
        Ref<UnlockReq> r(new UnlockReq(newId(i).get(), t.get(), t->getDigest()));
        r->setLockId(lockId);
        return issue(i, r.get());
    }

    // The value "v" an answer carries; -1 without one.
    static int64_t valueOf(SpaceRequest* r) {
        Entry* entry = nullptr;
        if (auto* get = dynamic_cast<GetAck*>(r->getResponse())) entry = get->getEntry();
        if (auto* take = dynamic_cast<TakeAck*>(r->getResponse())) entry = take->getEntry();
        if (!entry || !entry->getValueTuple()) return -1;
        return entry->getValueTuple()->getValueByName("v").getInt64();
    }
    // The outcome and value of a get of k issued on member i.
    std::string get(int i, int64_t k, int64_t& value) {
        Ref<SpaceRequest> r = issueGet(i, k);
        std::string out = SpaceHarness::outcome(r.get());
        value = out.empty() ? valueOf(r.get()) : -1;
        return out;
    }
    // Waits until the owner and the replica of k both hold it settled
    // (held), or no member holds anything of it; asynchronous copies follow
    // their answer.
    bool waitHeld(int64_t k, bool held) {
        HarnessMember& first = harness.member(0);
        const uint64_t digest = key(k)->getDigest();
        std::vector<Core::MemberId> route;
        first.onActor([&] {
            for (const RequestHost::Candidate& c : first.host->getSeeders(digest)) route.push_back(c.member);
        });
        if (route.size() != 2) return false;
        Ref<Core::Tuple> probe = key(k);
        return harness.waitAll(
            [&](HarnessMember& m) {
                StoredEntry* e = m.store->getStoredEntry(probe.get());
                if (!held) return e == nullptr;
                bool onRoute = std::find(route.begin(), route.end(), m.host->getLocalMemberId()) != route.end();
                return !onRoute || (e && !e->isNull() && e->getWriteState() == Entry::NO_WRITE);
            },
            SpaceHarness::WAIT_MS);
    }
    // The member that owns k.
    int ownerOf(int64_t k) {
        HarnessMember& first = harness.member(0);
        const uint64_t digest = key(k)->getDigest();
        Core::MemberId owner = first.read<Core::MemberId>([&] { return first.host->getSeeders(digest)[0].member; });
        for (int i = 0; i < harness.size(); ++i)
            if (harness.member(i).read<Core::MemberId>([&] { return harness.member(i).host->getLocalMemberId(); }) ==
                owner)
                return i;
        return -1;
    }
    // Waits until the owner of k holds a request pended on it.
    bool waitPended(int64_t k) {
        const int owner = ownerOf(k);
        Ref<Core::Tuple> probe = key(k);
        return harness.waitAll(
            [&](HarnessMember& m) {
                if (&m != &harness.member(owner)) return true;
                SpaceReqList* list = m.store->getPendingReqs(probe.get());
                return list && list->size() > 0;
            },
            SpaceHarness::WAIT_MS);
    }

    Shared& m_shared;
    SpaceHarness& harness;
};

TEST_P(KeyRequestClusterTest, EveryMemberGetsTakesLocksAndUnlocks) {
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "requester " << i);
        const int64_t k = 100 + i;
        ASSERT_EQ("", harness.put(i, k, 10 * k));
        ASSERT_TRUE(waitHeld(k, true));
        for (int j = 0; j < 3; ++j) {
            int64_t value = 0;
            ASSERT_EQ("", get(j, k, value)) << "reader " << j;
            EXPECT_EQ(10 * k, value) << "reader " << j;
        }
        // A lock by member i keeps the others' locks out but not their reads.
        Ref<Core::ResourceId> lockId = newId(i);
        ASSERT_EQ("", SpaceHarness::outcome(issueLock(i, k, lockId.get()).get()));
        const int other = (i + 1) % 3;
        Ref<Core::ResourceId> otherId = newId(other);
        EXPECT_EQ("entry_locked", SpaceHarness::outcome(issueLock(other, k, otherId.get()).get()));
        EXPECT_EQ("entry_locked", SpaceHarness::outcome(issueTake(other, k).get()));
        int64_t value = 0;
        EXPECT_EQ("", get(other, k, value));
        ASSERT_EQ("", SpaceHarness::outcome(issueUnlock(i, k, lockId.get()).get()));
        // Then another member takes it, and it is gone everywhere.
        Ref<SpaceRequest> take = issueTake(other, k);
        ASSERT_EQ("", SpaceHarness::outcome(take.get()));
        EXPECT_EQ(10 * k, valueOf(take.get()));
        for (int j = 0; j < 3; ++j) EXPECT_EQ("entry_not_found", get(j, k, value)) << "reader " << j;
        EXPECT_TRUE(waitHeld(k, false));
    }
}

TEST_P(KeyRequestClusterTest, LockWaiterOnAnotherMemberGetsTheKeyWhenItIsUnlocked) {
    const int64_t k = 7;
    ASSERT_EQ("", harness.put(0, k, 70));
    Ref<Core::ResourceId> holder = newId(0);
    ASSERT_EQ("", SpaceHarness::outcome(issueLock(0, k, holder.get()).get()));
    Ref<Core::ResourceId> waiterId = newId(1);
    Ref<SpaceRequest> waiter = issueLock(1, k, waiterId.get(), true);
    ASSERT_TRUE(waitPended(k));
    EXPECT_FALSE(waiter->isComplete());
    ASSERT_EQ("", SpaceHarness::outcome(issueUnlock(0, k, holder.get()).get()));
    EXPECT_EQ("", SpaceHarness::outcome(waiter.get()));
    // The key is the waiter's now.
    EXPECT_EQ("entry_locked", SpaceHarness::outcome(issueLock(2, k, newId(2).get()).get()));
    EXPECT_EQ("", SpaceHarness::outcome(issueUnlock(1, k, waiterId.get()).get()));
}

TEST_P(KeyRequestClusterTest, LockWaiterWhoseTimeRunsOutFailsWithLockTimeout) {
    const int64_t k = 8;
    ASSERT_EQ("", harness.put(0, k, 80));
    Ref<Core::ResourceId> holder = newId(0);
    ASSERT_EQ("", SpaceHarness::outcome(issueLock(0, k, holder.get()).get()));
    Ref<SpaceRequest> waiter = issueLock(1, k, newId(1).get(), true);
    ASSERT_TRUE(waitPended(k));
    // The waiter's lock time runs out: its member's actor cancels the wait
    // at the owner.
    HarnessMember& m = harness.member(1);
    ASSERT_TRUE(m.onActor([&] { EXPECT_FALSE(m.actor->processLockTimeout(waiter.get())); }));
    EXPECT_EQ("entry_lock_timeout", SpaceHarness::outcome(waiter.get()));
    // Nothing waits on the key any more: the holder's unlock frees it.
    ASSERT_EQ("", SpaceHarness::outcome(issueUnlock(0, k, holder.get()).get()));
    EXPECT_EQ("", SpaceHarness::outcome(issueLock(2, k, newId(2).get()).get()));
}

INSTANTIATE_TEST_SUITE_P(Replication, KeyRequestClusterTest,
                         ::testing::Values(SpaceDef::SYNC_REPLICATION, SpaceDef::ASYNC_REPLICATION),
                         [](const ::testing::TestParamInfo<SpaceDef::ReplicationPolicy>& info) {
                             return info.param == SpaceDef::SYNC_REPLICATION ? std::string("Synchronous")
                                                                             : std::string("Asynchronous");
                         });

}  // namespace
