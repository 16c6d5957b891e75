#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/concurrency/Semaphore.h"
#include "core/concurrency/Thread.h"
#include "core/lang/CoreErrors.h"
#include "core/model/Actor.h"
#define XQ_DEFINE_THREAD_CREATE_FAULT
#include "tests/core/concurrency/ThreadCreateFault.h"

namespace {

using Core::Actor;
using Core::CoreErrors;
using Core::Exception;
using Core::NO_LIMIT;
using Core::Object;
using Core::Ref;
using Core::Semaphore;
using Core::WAIT_FOREVER;

class Msg : public Object {
public:
    explicit Msg(int id) : m_id(id) {}
    int m_id;
};

// Holds the actor's loop inside processObject until released.
class Blocker : public Msg {
public:
    Blocker() : Msg(0) {}
    Ref<Semaphore> m_entered{new Semaphore()};
    Ref<Semaphore> m_release{new Semaphore()};
};

// Records what it handles, and on which thread.
class Recorder : public Actor {
public:
    explicit Recorder(bool threaded = true, uint64_t capacity = NO_LIMIT, uint32_t levels = 3)
        : Actor(threaded, DEFAULT_STACK_SIZE, capacity, levels) {
        m_threadName = "Recorder";
    }
    ~Recorder() override { stop(); }

    void processObject(Object* object) override {
        Msg* msg = dynamic_cast<Msg*>(object);
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_seen.push_back(msg ? msg->m_id : -1);
            m_threads.push_back(pthread_self());
        }
        if (Blocker* blocker = dynamic_cast<Blocker*>(object)) {
            blocker->m_entered->give();
            blocker->m_release->take(WAIT_FOREVER);
        }
        m_handled->give();
    }
    void processStop(Core::Stop*) override { m_stopRan = true; }

    std::vector<int> seen() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_seen;
    }
    std::vector<pthread_t> threads() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_threads;
    }
    // Waits until n more objects have been handled.
    bool awaitHandled(int n) {
        for (int i = 0; i < n; ++i)
            if (m_handled->take(5000)) return false;
        return true;
    }

    std::atomic<bool> m_stopRan{false};

private:
    Ref<Semaphore> m_handled{new Semaphore()};
    std::mutex m_mutex;
    std::vector<int> m_seen;
    std::vector<pthread_t> m_threads;
};

Ref<Exception> post(Actor& actor, int id, int32_t level) {
    Ref<Msg> msg(new Msg(id));
    return actor.handleObject(msg.get(), level);
}

// Polls a condition that no event announces; bounded.
template <class Pred>
bool eventually(Pred pred) {
    for (int i = 0; i < 5000; ++i) {
        if (pred()) return true;
        Core::Thread::sleep(1);
    }
    return pred();
}

TEST(ActorTest, StopHandlesLevelZeroBacklogAndNothingLater) {
    Ref<Recorder> actor(new Recorder());
    ASSERT_FALSE(actor->start());
    Ref<Blocker> blocker(new Blocker());
    ASSERT_FALSE(actor->handleObject(blocker.get(), 0));
    ASSERT_FALSE(blocker->m_entered->take(5000));

    ASSERT_FALSE(post(*actor, 1, 0));
    ASSERT_FALSE(post(*actor, 2, 1));
    ASSERT_FALSE(post(*actor, 3, 2));
    ASSERT_FALSE(post(*actor, 4, 0));

    std::atomic<bool> stopRanWhenStopReturned{false};
    std::thread stopper([&] {
        EXPECT_FALSE(actor->stop());
        stopRanWhenStopReturned = actor->m_stopRan.load();
    });
    // The stop object is queued behind 1 and 4 at level 0.
    ASSERT_TRUE(eventually([&] { return actor->getQueue()->getObjectCount(0) == 3; }));
    Ref<Exception> refused = post(*actor, 5, 0);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->getRootCause(), CoreErrors::ACTOR_STOPPED);

    blocker->m_release->give();
    stopper.join();
    EXPECT_TRUE(stopRanWhenStopReturned.load());
    EXPECT_EQ(actor->getState(), Actor::STOPPED);
    EXPECT_EQ(actor->seen(), (std::vector<int>{0, 1, 4}));
    // The higher levels stay queued, unhandled, until the queue goes.
    EXPECT_EQ(actor->getQueue()->getObjectCount(1), 1u);
    EXPECT_EQ(actor->getQueue()->getObjectCount(2), 1u);

    EXPECT_FALSE(actor->stop());  // a second stop returns at once
    Ref<Msg> late(new Msg(6));
    refused = actor->handleObject(late.get(), 0);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->getRootCause(), CoreErrors::ACTOR_STOPPED);
    EXPECT_EQ(late->getRefCount(), 1);
    EXPECT_EQ(actor->getQueue()->getTotalCount(), 2u);
}

TEST(ActorTest, ObjectsPostedBeforeStartWaitForIt) {
    Ref<Recorder> actor(new Recorder());
    ASSERT_FALSE(post(*actor, 1, 2));
    ASSERT_FALSE(post(*actor, 2, 0));
    ASSERT_FALSE(actor->start());
    ASSERT_TRUE(actor->awaitHandled(2));
    EXPECT_EQ(actor->seen(), (std::vector<int>{2, 1}));
    EXPECT_FALSE(actor->stop());
    EXPECT_TRUE(actor->m_stopRan.load());
}

TEST(ActorTest, NeverStartedActorKeepsThenDropsItsObjects) {
    Ref<Msg> msg(new Msg(1));
    {
        Ref<Recorder> actor(new Recorder());
        ASSERT_FALSE(actor->handleObject(msg.get(), 0));
        EXPECT_EQ(msg->getRefCount(), 2);
        EXPECT_FALSE(actor->stop());  // no thread: nothing to wait for
        EXPECT_EQ(actor->getState(), Actor::CREATED);
    }
    EXPECT_EQ(msg->getRefCount(), 1);
}

TEST(ActorTest, UnthreadedActorHandlesOnTheCallersThread) {
    Ref<Recorder> actor(new Recorder(false));
    EXPECT_FALSE(actor->getQueue());
    EXPECT_FALSE(actor->start());
    ASSERT_FALSE(post(*actor, 1, 0));
    EXPECT_FALSE(actor->stop());
    ASSERT_FALSE(post(*actor, 2, 0));  // also after stop
    EXPECT_EQ(actor->seen(), (std::vector<int>{1, 2}));
    for (pthread_t t : actor->threads()) EXPECT_TRUE(pthread_equal(t, pthread_self()));
    EXPECT_EQ(actor->getState(), Actor::CREATED);
}

TEST(ActorTest, CancelledObjectIsNeverHandled) {
    Ref<Recorder> actor(new Recorder());
    ASSERT_FALSE(actor->start());
    Ref<Blocker> blocker(new Blocker());
    ASSERT_FALSE(actor->handleObject(blocker.get(), 0));
    ASSERT_FALSE(blocker->m_entered->take(5000));
    Ref<Msg> cancelled(new Msg(1));
    ASSERT_FALSE(actor->handleObject(cancelled.get(), 0));
    ASSERT_FALSE(post(*actor, 2, 0));
    actor->cancelObject(cancelled.get());
    EXPECT_EQ(cancelled->getRefCount(), 1);
    blocker->m_release->give();
    ASSERT_TRUE(actor->awaitHandled(2));
    EXPECT_FALSE(actor->stop());
    EXPECT_EQ(actor->seen(), (std::vector<int>{0, 2}));
}

TEST(ActorTest, FullQueueErrorComesBackWithAFrame) {
    Ref<Recorder> actor(new Recorder(true, 1, 1));
    ASSERT_FALSE(post(*actor, 1, 0));
    Ref<Exception> err = post(*actor, 2, 0);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), CoreErrors::QUEUE_FULL);
    ASSERT_EQ(err->getTraceSize(), 2u);
    EXPECT_EQ(err->getTrace()[1]->getFunction(), "handleObject");
}

// A refused thread leaves the actor created: stop does not wait for a loop
// that never ran, and a later start runs it.
TEST(ActorTest, RefusedThreadNeverLeavesStopWaiting) {
    Ref<Recorder> actor(new Recorder());
    ASSERT_FALSE(post(*actor, 1, 0));
    XqTest::g_refuseThreads = 1;
    testing::internal::CaptureStderr();
    Ref<Exception> err = actor->start();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), CoreErrors::CREATE_THREAD_FAILURE);
    EXPECT_EQ(err->getTrace()[err->getTraceSize() - 1]->getFunction(), "start");
    EXPECT_EQ(actor->getState(), Actor::CREATED);
    EXPECT_FALSE(actor->getThread());
    EXPECT_FALSE(actor->stop());
    EXPECT_EQ(actor->getQueue()->getTotalCount(), 1u);

    ASSERT_FALSE(actor->start());
    ASSERT_TRUE(actor->awaitHandled(1));
    EXPECT_FALSE(actor->stop());
    EXPECT_EQ(actor->seen(), (std::vector<int>{1}));
}

TEST(ActorTest, StartedActorCannotStartAgain) {
    Ref<Recorder> actor(new Recorder());
    ASSERT_FALSE(actor->start());
    Ref<Exception> err = actor->start();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->getRootCause(), CoreErrors::BAD_STATE);
    EXPECT_FALSE(actor->stop());
}

TEST(ActorTest, ComparesByModuleName) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {{"space", "space", 0}, {"alpha", "beta", -1},
                          {"space", "spa", 1},   {"", "x", -1},
                          {"\xff", "a", 1}};
    for (const Case& c : cases) {
        Ref<Recorder> a(new Recorder(false)), b(new Recorder(false));
        a->setModuleName(c.a);
        b->setModuleName(c.b);
        const int64_t r = a->compare(b.get());
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(ActorTest, ThreadDumpShowsTheActorsQueue) {
    Ref<Recorder> actor(new Recorder());
    ASSERT_FALSE(actor->start());
    std::ostringstream json;
    actor->getThread()->streamJson(json, 0, true);
    EXPECT_NE(json.str().find("\"thread_name\": \"Recorder\""), std::string::npos) << json.str();
    EXPECT_NE(json.str().find("    \"PriorityQueue\": {\n        \"object_max\": "
                              "18446744073709551615,\n        \"priority_max\": 3,"),
              std::string::npos)
        << json.str();
    std::ostringstream text;
    actor->setModuleName("space");
    actor->streamOut(text, Core::FORMAT_COMPACT, 0);
    EXPECT_EQ(text.str().rfind("<Actor>\n\t<module_name> space </module_name>\n\t<state> 1 "
                               "</state>\n\t<thread>\n\t\t<Thread>\n",
                               0),
              0u)
        << text.str();
    EXPECT_FALSE(actor->stop());
}

}  // namespace
