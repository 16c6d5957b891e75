#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/concurrency/Semaphore.h"
#include "core/model/Actor.h"
#include "core/model/InlineRun.h"

namespace {

using Core::Actor;
using Core::InlineRun;
using Core::Object;
using Core::Ref;
using Core::Semaphore;

class Msg : public Object {
public:
    Msg(int sender, int seq) : m_sender(sender), m_seq(seq) {}
    int m_sender;
    int m_seq;
};

// Holds whoever runs it inside processObject until released.
class Blocker : public Msg {
public:
    Blocker() : Msg(-1, 0) {}
    Ref<Semaphore> m_entered{new Semaphore()};
    Ref<Semaphore> m_release{new Semaphore()};
};

// Records what it handles and on which thread, and fails the test when two
// threads are ever inside processObject at once.
class Recorder : public Actor {
public:
    Recorder() : Actor(true, DEFAULT_STACK_SIZE, Core::NO_LIMIT, 3) {
        m_threadName = "Recorder";
        setRunsInline(true);
    }
    ~Recorder() override { stop(); }

    void processObject(Object* object) override {
        EXPECT_EQ(m_inside.fetch_add(1), 0) << "two threads inside the actor";
        auto* msg = dynamic_cast<Msg*>(object);
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_seen.push_back({msg ? msg->m_sender : -2, msg ? msg->m_seq : 0});
            m_threads.push_back(pthread_self());
        }
        if (auto* blocker = dynamic_cast<Blocker*>(object)) {
            blocker->m_entered->give();
            blocker->m_release->take(Core::WAIT_FOREVER);
        }
        m_inside.fetch_sub(1);
        m_done.fetch_add(1);
    }

    bool mayRunInline() const override { return m_allowed.load(); }

    std::vector<std::pair<int, int>> seen() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_seen;
    }
    std::vector<pthread_t> threads() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_threads;
    }
    // Waits (bounded) until count objects have been handled.
    bool waitDone(int count) {
        for (int i = 0; i < 20000 && m_done.load() < count; ++i) std::this_thread::sleep_for(std::chrono::microseconds(500));
        return m_done.load() >= count;
    }

    std::atomic<bool> m_allowed{true};

private:
    std::atomic<int> m_inside{0};
    std::atomic<int> m_done{0};
    std::mutex m_mutex;
    std::vector<std::pair<int, int>> m_seen;
    std::vector<pthread_t> m_threads;
};

Ref<Core::Exception> post(Actor& actor, int sender, int seq) {
    Ref<Msg> msg(new Msg(sender, seq));
    return actor.handleObject(msg.get(), 1);
}

// Started, and given time for its thread to end its first look for work
// and sleep: a thread still looking takes what is queued itself.
void startIdle(Actor& actor) {
    ASSERT_FALSE(actor.start());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

TEST(InlineRunTest, IdleActorRunsDeliveredWorkOnTheDeliveringThreadOnceTheScopeCloses) {
    Ref<Recorder> actor(new Recorder());
    startIdle(*actor);
    {
        InlineRun::Scope scope;
        ASSERT_FALSE(post(*actor, 0, 1));
        ASSERT_FALSE(post(*actor, 0, 2));
        // Nothing runs while the deliverer may still hold its locks.
        EXPECT_TRUE(actor->seen().empty());
    }
    ASSERT_EQ(actor->seen().size(), 2u);
    EXPECT_EQ(actor->seen()[0].second, 1);
    EXPECT_EQ(actor->seen()[1].second, 2);
    for (pthread_t t : actor->threads()) EXPECT_TRUE(pthread_equal(t, pthread_self()));

    // Outside a scope the actor's own thread runs it.
    ASSERT_FALSE(post(*actor, 0, 3));
    ASSERT_TRUE(actor->waitDone(3));
    EXPECT_FALSE(pthread_equal(actor->threads()[2], pthread_self()));
}

TEST(InlineRunTest, RefusedOrBusyActorGetsTheWorkOnItsOwnThreadInOrder) {
    Ref<Recorder> actor(new Recorder());
    ASSERT_FALSE(actor->start());

    // The actor refuses: its thread is woken for the object.
    actor->m_allowed = false;
    {
        InlineRun::Scope scope;
        ASSERT_FALSE(post(*actor, 0, 1));
    }
    ASSERT_TRUE(actor->waitDone(1));
    EXPECT_FALSE(pthread_equal(actor->threads()[0], pthread_self()));
    actor->m_allowed = true;

    // Busy on its own thread: what a scope delivers meanwhile waits its turn
    // behind the running object and is not run by the deliverer.
    Ref<Blocker> blocker(new Blocker());
    ASSERT_FALSE(actor->handleObject(blocker.get(), 1));
    ASSERT_FALSE(blocker->m_entered->take(10000));
    {
        InlineRun::Scope scope;
        ASSERT_FALSE(post(*actor, 0, 2));
        ASSERT_FALSE(post(*actor, 0, 3));
    }
    blocker->m_release->give();
    ASSERT_TRUE(actor->waitDone(4));
    const auto seen = actor->seen();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2].second, 2);
    EXPECT_EQ(seen[3].second, 3);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_FALSE(pthread_equal(actor->threads()[i], pthread_self()));
}

TEST(InlineRunTest, ManySendersKeepTheirOrderAndTheActorRunsOneObjectAtATime) {
    Ref<Recorder> actor(new Recorder());
    ASSERT_FALSE(actor->start());
    constexpr int SENDERS = 6;
    constexpr int EACH = 3000;
    std::vector<std::thread> senders;
    for (int s = 0; s < SENDERS; ++s)
        senders.emplace_back([&, s] {
            for (int i = 0; i < EACH; ++i) {
                // Half the senders deliver in scopes, in small batches.
                if (s % 2 == 0) {
                    InlineRun::Scope scope;
                    EXPECT_FALSE(post(*actor, s, i));
                    if (i + 1 < EACH) EXPECT_FALSE(post(*actor, s, ++i));
                } else {
                    EXPECT_FALSE(post(*actor, s, i));
                }
            }
        });
    for (std::thread& t : senders) t.join();
    ASSERT_TRUE(actor->waitDone(SENDERS * EACH));
    std::vector<int> next(SENDERS, 0);
    for (const auto& [sender, seq] : actor->seen()) {
        ASSERT_GE(sender, 0);
        EXPECT_EQ(seq, next[sender]) << "sender " << sender;
        next[sender] = seq + 1;
    }
    for (int s = 0; s < SENDERS; ++s) EXPECT_EQ(next[s], EACH);
}

TEST(InlineRunTest, ABatchOverTheBudgetIsFinishedByTheActorsThread) {
    Ref<Recorder> actor(new Recorder());
    ASSERT_FALSE(actor->start());
    const int count = static_cast<int>(InlineRun::BUDGET) * 3;
    {
        InlineRun::Scope scope;
        for (int i = 0; i < count; ++i) ASSERT_FALSE(post(*actor, 0, i));
    }
    ASSERT_TRUE(actor->waitDone(count));
    const auto seen = actor->seen();
    for (int i = 0; i < count; ++i) EXPECT_EQ(seen[i].second, i);
    int here = 0;
    for (pthread_t t : actor->threads()) here += pthread_equal(t, pthread_self()) ? 1 : 0;
    EXPECT_LE(here, static_cast<int>(InlineRun::BUDGET));
}

// Calls back whoever handles it, the way a finished request calls its
// caller's handler.
class CallBack : public Msg {
public:
    explicit CallBack(Core::ObjectHandler* handler) : Msg(-3, 0), m_handler(handler) {}
    Core::ObjectHandler* m_handler;
};

// An application's handler: records the thread that calls it.
class AppHandler : public Core::ObjectHandler {
public:
    Ref<Core::Exception> handleObject(Object*, int32_t) override {
        m_thread = pthread_self();
        m_called->give();
        return nullptr;
    }
    void cancelObject(Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }
    pthread_t m_thread{};
    Ref<Semaphore> m_called{new Semaphore()};
};

class CallingRecorder : public Recorder {
public:
    void processObject(Object* object) override {
        Recorder::processObject(object);
        auto* call = dynamic_cast<CallBack*>(object);
        if (!call) return;
        Actor* inlineRun = InlineRun::running();
        if (inlineRun && !call->m_handler->runsOnAnyThread())
            inlineRun->handOver(call->m_handler, object, 0);
        else
            (void)call->m_handler->handleObject(object, 0);
    }
};

TEST(InlineRunTest, HandedOverCallRunsOnTheActorsThreadBeforeWhatFollows) {
    Ref<CallingRecorder> actor(new CallingRecorder());
    startIdle(*actor);
    Ref<AppHandler> handler(new AppHandler());
    {
        InlineRun::Scope scope;
        Ref<CallBack> call(new CallBack(handler.get()));
        ASSERT_FALSE(actor->handleObject(call.get(), 1));
        ASSERT_FALSE(post(*actor, 0, 1));
    }
    ASSERT_FALSE(handler->m_called->take(10000));
    ASSERT_TRUE(actor->waitDone(2));
    EXPECT_TRUE(pthread_equal(actor->threads()[0], pthread_self()));
    EXPECT_FALSE(pthread_equal(handler->m_thread, pthread_self()));
    // What came after the call waited for the actor's thread.
    EXPECT_TRUE(pthread_equal(actor->threads()[1], handler->m_thread));
}

TEST(InlineRunTest, StoppedActorRunsNothingMoreInline) {
    Ref<Recorder> actor(new Recorder());
    ASSERT_FALSE(actor->start());
    ASSERT_FALSE(actor->stop());
    {
        InlineRun::Scope scope;
        Ref<Core::Exception> err = post(*actor, 0, 1);
        ASSERT_TRUE(err);
    }
    EXPECT_TRUE(actor->seen().empty());
}

}  // namespace
