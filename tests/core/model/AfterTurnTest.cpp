#include "core/model/AfterTurn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/concurrency/Semaphore.h"
#include "core/model/Actor.h"
#include "core/model/InlineRun.h"

namespace {

using Core::AfterTurn;
using Core::InlineRun;
using Core::Object;
using Core::Ref;

TEST(AfterTurnTest, DeferredActionsRunInOrderWhenTheirBatchRuns) {
    std::string log;
    // No batch: at once.
    AfterTurn::defer([&] { log += "now "; });
    EXPECT_EQ("now ", log);
    log.clear();
    {
        AfterTurn::Batch outer;
        AfterTurn::defer([&] { log += "a "; });
        AfterTurn::defer([&] {
            log += "b ";
            // Deferred while the batch runs: in the same pass.
            AfterTurn::defer([&] { log += "c "; });
        });
        {
            AfterTurn::Batch inner;
            AfterTurn::defer([&] { log += "inner "; });
        }
        EXPECT_EQ("inner ", log);
        outer.run();
        EXPECT_EQ("inner a b c ", log);
        AfterTurn::defer([&] { log += "waiter "; });
        // A thread about to wait sends what it held back first, also from
        // inside a deferred action; each action runs once.
        AfterTurn::defer([&] {
            AfterTurn::defer([&] { log += "d "; });
            AfterTurn::runDeferred();
            log += "blocked ";
        });
        AfterTurn::runDeferred();
        EXPECT_EQ("inner a b c waiter d blocked ", log);
        AfterTurn::defer([&] { log += "left"; });
    }
    EXPECT_EQ("inner a b c waiter d blocked left", log);
}

class Msg : public Object {
public:
    explicit Msg(int seq) : m_seq(seq) {}
    int m_seq;
};

// The first object defers an action that posts a second one from a scope of
// its own: with the turn given back, the action's thread runs it there and
// then, inside the action.
class Deferring : public Core::Actor {
public:
    Deferring() : Actor(true, DEFAULT_STACK_SIZE, Core::NO_LIMIT, 3) {
        m_threadName = "Deferring";
        setRunsInline(true);
    }
    ~Deferring() override { stop(); }

    void processObject(Object* object) override {
        auto* msg = dynamic_cast<Msg*>(object);
        if (!msg) return;
        if (msg->m_seq == 2) {
            m_secondInsideAction = m_inAction.load();
            m_done = true;
            return;
        }
        Ref<Deferring> self = Ref<Deferring>::share(this);
        AfterTurn::defer([self] {
            self->m_inAction = true;
            {
                InlineRun::Scope scope;
                Ref<Msg> second(new Msg(2));
                EXPECT_FALSE(self->handleObject(second.get(), 1));
            }
            self->m_inAction = false;
        });
    }

    std::atomic<bool> m_inAction{false};
    std::atomic<bool> m_secondInsideAction{false};
    std::atomic<bool> m_done{false};
};

bool waitFor(const std::atomic<bool>& flag) {
    for (int i = 0; i < 20000 && !flag.load(); ++i) std::this_thread::sleep_for(std::chrono::microseconds(500));
    return flag.load();
}

// An object that answers a sleeping caller and then hands a call to the
// application: the call may wait for that caller, so the caller is woken
// before it runs.
class Answering : public Core::Actor {
public:
    class Call : public Core::ObjectHandler {
    public:
        explicit Call(Answering* owner) : m_owner(owner) {}
        Ref<Core::Exception> handleObject(Object*, int32_t) override {
            m_owner->m_givenAtCall = m_owner->m_caller->getCount();
            m_owner->m_done = true;
            return nullptr;
        }
        void cancelObject(Object*) override {}
        int32_t getDefaultPriority() const override { return 1; }

    private:
        Answering* m_owner;
    };

    Answering() : Actor(true, DEFAULT_STACK_SIZE, Core::NO_LIMIT, 3), m_call(new Call(this)) {
        m_threadName = "Answering";
        setRunsInline(true);
    }
    ~Answering() override { stop(); }

    void processObject(Object* object) override {
        AfterTurn::wake(m_caller.get());
        handOver(m_call.get(), object, 1);
    }

    Ref<Core::Semaphore> m_caller{new Core::Semaphore()};
    Ref<Call> m_call;
    std::atomic<int32_t> m_givenAtCall{-1};
    std::atomic<bool> m_done{false};
};

TEST(AfterTurnTest, ACallerAnsweredInTheTurnIsWokenBeforeTheApplicationsCallRuns) {
    Ref<Answering> actor(new Answering());
    ASSERT_FALSE(actor->start());
    Ref<Msg> msg(new Msg(1));
    ASSERT_FALSE(actor->handleObject(msg.get(), 1));
    ASSERT_TRUE(waitFor(actor->m_done));
    EXPECT_EQ(actor->m_givenAtCall.load(), 1);
}

TEST(AfterTurnTest, SleepersAreGivenWhenTheBatchRunsAndAtOnceWithoutOne) {
    Ref<Core::Semaphore> a(new Core::Semaphore());
    Ref<Core::Semaphore> b(new Core::Semaphore());
    AfterTurn::wake(a.get());
    EXPECT_EQ(a->getCount(), 1);
    {
        AfterTurn::Batch batch;
        AfterTurn::wake(a.get());
        AfterTurn::wake(b.get());
        EXPECT_EQ(a->getCount(), 1);
        EXPECT_EQ(b->getCount(), 0);
        // A caller about to wait runs what its thread holds back.
        AfterTurn::runDeferred();
        EXPECT_EQ(a->getCount(), 2);
        EXPECT_EQ(b->getCount(), 1);
        AfterTurn::wake(b.get());
    }
    EXPECT_EQ(b->getCount(), 2);
}

TEST(AfterTurnTest, WorkDeferredByAnActorsObjectRunsOnceItsTurnIsFree) {
    for (bool inlineRun : {true, false}) {
        SCOPED_TRACE(inlineRun ? "run by the delivering thread" : "run by the actor's thread");
        Ref<Deferring> actor(new Deferring());
        ASSERT_FALSE(actor->start());
        Ref<Msg> first(new Msg(1));
        if (inlineRun) {
            InlineRun::Scope scope;
            ASSERT_FALSE(actor->handleObject(first.get(), 1));
        } else {
            ASSERT_FALSE(actor->handleObject(first.get(), 1));
        }
        ASSERT_TRUE(waitFor(actor->m_done));
        EXPECT_TRUE(actor->m_secondInsideAction.load());
    }
}

}  // namespace
