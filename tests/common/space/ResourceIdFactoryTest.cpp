#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/metaspace/ContextManager.h"
#include "common/space/ResourceIdFactory.h"
#include "core/lang/CoreErrors.h"

namespace {

using Core::Ref;
using Core::ResourceId;

const Core::MemberId LOCAL(0x1111, 0x0a000001, 50000, 7);
const Core::MemberId NEXT(0x2222, 0x0a000002, 50001, 9);

struct Factory {
    Ref<ContextManager> contexts{new ContextManager()};
    Ref<ResourceIdFactory> ids{new ResourceIdFactory()};
    Factory() { ids->setContextManager(contexts.get()); }
};

Ref<ResourceId> lockId(ResourceIdFactory* ids, SpaceDef::LockScope scope) {
    Ref<ResourceId> id;
    Ref<Core::Exception> err = ids->createLockId(id, scope);
    EXPECT_FALSE(err) << (err ? err->toString() : "");
    return id;
}

// The lock id the same call gives on a thread of its own.
Ref<ResourceId> lockIdOnOtherThread(ResourceIdFactory* ids, SpaceDef::LockScope scope) {
    Ref<ResourceId> id;
    std::thread([&] { id = lockId(ids, scope); }).join();
    return id;
}

TEST(ResourceIdFactoryTest, EveryCreateFailsBeforeTheMemberIdAndLeavesItsResultAndCounter) {
    Factory f;
    using Create = std::function<Ref<Core::Exception>(Ref<ResourceId>&)>;
    ResourceIdFactory* ids = f.ids.get();
    const struct {
        const char* function;
        Create create;
    } cases[] = {
        {"createRequestId", [&](Ref<ResourceId>& id) { return ids->createRequestId(id); }},
        {"createTransactionId", [&](Ref<ResourceId>& id) { return ids->createTransactionId(id); }},
        {"createListenerId", [&](Ref<ResourceId>& id) { return ids->createListenerId(id); }},
        {"createEntryId", [&](Ref<ResourceId>& id) { return ids->createEntryId(id); }},
        {"createTransactionId", [&](Ref<ResourceId>& id) { return ids->createTransactionId(id, 5); }},
        {"createLockId",
         [&](Ref<ResourceId>& id) { return ids->createLockId(id, SpaceDef::LOCK_SCOPE_THREAD); }},
        {"createLockId",
         [&](Ref<ResourceId>& id) { return ids->createLockId(id, SpaceDef::LOCK_SCOPE_PROCESS, 3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        Ref<ResourceId> kept(new ResourceId(NEXT, 99));
        Ref<ResourceId> id = kept;
        Ref<Core::Exception> err = c.create(id);
        ASSERT_TRUE(err);
        EXPECT_EQ(std::string(Core::CoreErrors::OBJECT_NOT_INITIALIZED.c_str()),
                  err->getRootCause().c_str());
        EXPECT_STREQ(c.function, err->getTrace()[0]->getFunction().c_str());
        EXPECT_EQ(kept.get(), id.get());
    }
    EXPECT_EQ(0u, ids->getCounter());
    EXPECT_EQ(0u, f.contexts->getBindingCount());
    EXPECT_FALSE(ids->hasLocalMemberId());
}

TEST(ResourceIdFactoryTest, CountedKindsShareOneCounterAndGivenNumbersLeaveIt) {
    Factory f;
    f.ids->setLocalMemberId(LOCAL);
    Ref<ResourceId> id;
    ASSERT_FALSE(f.ids->createRequestId(id));
    EXPECT_EQ(1u, id->getNumber());
    EXPECT_EQ(LOCAL, id->getId());
    ASSERT_FALSE(f.ids->createListenerId(id));
    EXPECT_EQ(2u, id->getNumber());
    ASSERT_FALSE(f.ids->createTransactionId(id, 0));
    EXPECT_EQ(0u, id->getNumber());
    ASSERT_FALSE(f.ids->createTransactionId(id));
    EXPECT_EQ(3u, id->getNumber());
    ASSERT_FALSE(f.ids->createEntryId(id));
    EXPECT_EQ(4u, id->getNumber());
    EXPECT_EQ(4u, f.ids->getCounter());
}

TEST(ResourceIdFactoryTest, ThreadsGetDistinctNumbers) {
    Factory f;
    f.ids->setLocalMemberId(LOCAL);
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::vector<uint64_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                Ref<ResourceId> id;
                if ((i & 1) ? f.ids->createEntryId(id) : f.ids->createRequestId(id)) return;
                got[t].push_back(id->getNumber());
            }
        });
    for (std::thread& t : threads) t.join();
    std::set<uint64_t> all;
    for (const auto& list : got) all.insert(list.begin(), list.end());
    EXPECT_EQ(size_t(kThreads * kEach), all.size());
    EXPECT_EQ(1u, *all.begin());
    EXPECT_EQ(uint64_t(kThreads * kEach), *all.rbegin());
}

TEST(ResourceIdFactoryTest, LockIdsFollowTheirScope) {
    Factory f;
    f.ids->setLocalMemberId(LOCAL);
    const SpaceDef::LockScope NONE = SpaceDef::LOCK_SCOPE_NONE, THREAD = SpaceDef::LOCK_SCOPE_THREAD,
                              PROCESS = SpaceDef::LOCK_SCOPE_PROCESS;
    const uint64_t context = f.contexts->getContext()->getContextId();
    const struct {
        SpaceDef::LockScope scope;
        bool sameOnOtherThread;
    } cases[] = {{NONE, false}, {THREAD, false}, {PROCESS, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scope);
        Ref<ResourceId> first = lockId(f.ids.get(), c.scope);
        Ref<ResourceId> again = lockId(f.ids.get(), c.scope);
        Ref<ResourceId> other = lockIdOnOtherThread(f.ids.get(), c.scope);
        EXPECT_EQ(0, first->compare(again.get()));
        EXPECT_EQ(c.sameOnOtherThread, first->compare(other.get()) == 0);
        EXPECT_EQ(c.scope == PROCESS ? ResourceIdFactory::PROCESS_LOCK_NUMBER : context,
                  first->getNumber());
        EXPECT_EQ(LOCAL, first->getId());
    }
    // Scope none is scope thread.
    EXPECT_EQ(0, lockId(f.ids.get(), NONE)->compare(lockId(f.ids.get(), THREAD).get()));

    // A given number stands for the thread's; process scope ignores it.
    Ref<ResourceId> id;
    ASSERT_FALSE(f.ids->createLockId(id, THREAD, 42));
    EXPECT_EQ(42u, id->getNumber());
    ASSERT_FALSE(f.ids->createLockId(id, PROCESS, 42));
    EXPECT_EQ(ResourceIdFactory::PROCESS_LOCK_NUMBER, id->getNumber());

    // No lock id touches the counter.
    EXPECT_EQ(0u, f.ids->getCounter());

    Ref<ResourceId> kept = id;
    Ref<Core::Exception> err = f.ids->createLockId(id, static_cast<SpaceDef::LockScope>(3));
    ASSERT_TRUE(err);
    EXPECT_STREQ("createLockId", err->getTrace()[0]->getFunction().c_str());
    EXPECT_EQ(kept.get(), id.get());
}

TEST(ResourceIdFactoryTest, ThreadLockIdsFollowTheTransactionAndTheBindingOfTheThread) {
    Factory f;
    f.ids->setLocalMemberId(LOCAL);
    Ref<Context> mine = f.contexts->getContext();
    EXPECT_EQ(mine->getContextId(), lockId(f.ids.get(), SpaceDef::LOCK_SCOPE_THREAD)->getNumber());

    // Inside a transaction: the transaction's number, whichever thread holds it.
    mine->setTransactionId(Ref<ResourceId>(new ResourceId(LOCAL, 77)).get());
    mine->setTransactionNum(77);
    EXPECT_EQ(77u, lockId(f.ids.get(), SpaceDef::LOCK_SCOPE_THREAD)->getNumber());

    // The context moves to another thread: that thread's lock id follows it,
    // and this thread gets a fresh context of its own.
    Ref<Context> released = f.contexts->releaseContext();
    Ref<ResourceId> moved;
    std::thread([&] {
        lockId(f.ids.get(), SpaceDef::LOCK_SCOPE_THREAD);  // binds a context of its own first
        f.contexts->acquireContext(released.get());
        moved = lockId(f.ids.get(), SpaceDef::LOCK_SCOPE_THREAD);
    }).join();
    EXPECT_EQ(77u, moved->getNumber());
    const uint64_t fresh = lockId(f.ids.get(), SpaceDef::LOCK_SCOPE_THREAD)->getNumber();
    EXPECT_NE(77u, fresh);
    EXPECT_NE(mine->getContextId(), fresh);
    EXPECT_EQ(f.contexts->getContext()->getContextId(), fresh);
}

TEST(ResourceIdFactoryTest, AReplacedMemberIdIsSeenWholeByEveryLaterId) {
    Factory f;
    f.ids->setLocalMemberId(LOCAL);
    Ref<ResourceId> before;
    ASSERT_FALSE(f.ids->createRequestId(before));
    f.ids->setLocalMemberId(NEXT);
    Ref<ResourceId> after;
    ASSERT_FALSE(f.ids->createRequestId(after));
    EXPECT_EQ(LOCAL, before->getId());
    EXPECT_EQ(NEXT, after->getId());

    // Ids made while the member id keeps changing carry one of the two whole.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) f.ids->setLocalMemberId(i & 1 ? LOCAL : NEXT);
        done = true;
    });
    int mixed = 0, made = 0;
    while (!done || made < 1000) {
        Ref<ResourceId> id;
        if (f.ids->createRequestId(id)) break;
        ++made;
        if (id->getId() != LOCAL && id->getId() != NEXT) ++mixed;
    }
    writer.join();
    EXPECT_EQ(0, mixed);
}

}  // namespace
