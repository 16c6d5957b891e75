#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/space/SpaceManager.h"
#include "common/space/listener/Listener.h"
#include "common/space/listener/ListenerDef.h"
#include "common/space/main/Entry.h"
#include "common/space/main/SpaceActor.h"
#include "common/space/main/SpaceErrors.h"
#include "common/space/main/message/PutEvent.h"
#include "common/space/main/message/TakeEvent.h"
#include "common/space/main/operation/PutOptions.h"
#include "common/space/main/operation/TakeOptions.h"
#include "common/space/system/ListenerRecords.h"
#include "core/collection/Map.h"
#include "core/concurrency/Semaphore.h"
#include "core/lang/CoreErrors.h"
#include "core/model/Actor.h"
#include "core/model/ObjectHandler.h"
#include "tests/support/SpaceMember.h"

namespace {

using Core::Ref;
using SpaceTest::SpaceMember;
typedef Ref<Core::Exception> Err;

constexpr auto WAIT = std::chrono::seconds(20);

std::string nameOf(Core::Object* object) {
    auto* map = dynamic_cast<Core::Map*>(object);
    const Core::Value* name = map ? map->getValue(Core::Value("name")) : nullptr;
    return name && name->getString() ? name->getString()->c_str() : std::string();
}

void giveSignal(Core::Object* object) {
    auto* map = dynamic_cast<Core::Map*>(object);
    const Core::Value* signal = map ? map->getValue(Core::Value("signal")) : nullptr;
    if (signal && !signal->isNone()) static_cast<Core::Semaphore*>(signal->getObject())->give();
}

// What one listener heard: "put K" / "take K" per event, "detach" per
// detach (answered at once). Called on the space's actor thread.
class Heard : public Core::ObjectHandler {
public:
    Err handleObject(Core::Object* object, int32_t) override {
        std::string line;
        if (auto* put = dynamic_cast<PutEvent*>(object))
            line = "put " + keyOf(put->getEntry());
        else if (auto* take = dynamic_cast<TakeEvent*>(object))
            line = "take " + keyOf(take->getEntry());
        else if (nameOf(object) == "detach")
            line = "detach";
        giveSignal(object);
        std::lock_guard<std::mutex> g(m_lock);
        m_lines.push_back(line);
        m_changed.notify_all();
        return nullptr;
    }
    void cancelObject(Core::Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }

    // Waits until n lines were heard; all of them, space-separated.
    std::string waitLines(size_t n) {
        std::unique_lock<std::mutex> g(m_lock);
        m_changed.wait_for(g, WAIT, [&] { return m_lines.size() >= n; });
        std::string all;
        for (const std::string& l : m_lines) all += (all.empty() ? "" : ", ") + l;
        return all;
    }

private:
    static std::string keyOf(Entry* entry) {
        Core::Tuple* t = entry ? entry->getValueTuple() : nullptr;
        return t ? std::to_string(t->getValueByName("k").getInt64()) : std::string("?");
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

class SpaceListenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const uint16_t port = SpaceMember::freePort();
        ASSERT_EQ("", member.start("a", port, {port}));
    }
    Space* space() { return member.space(); }
    ListenerRecords* records() { return member.metaspace()->getSpaceManager()->getListenerRecords(); }
    void put(int64_t k) {
        PutOptions o;
        Ref<Core::Tuple> old;
        Err err = space()->put(old, member.tuple(k, k).get(), nullptr, o);
        ASSERT_FALSE(err) << err->toString();
    }
    static Ref<ListenerDef> def(int32_t scope) {
        Ref<Core::ResourceId> earlier(new Core::ResourceId(Core::MemberId(9, 9, 9, 9), 77));
        Ref<ListenerDef> d(new ListenerDef(earlier.get(), ""));
        d->setEntryScope(scope);
        d->setSpaceName("elsewhere");
        return d;
    }

    SpaceMember member;
};

TEST_F(SpaceListenerTest, AttachedListenersHearTheSpaceUntilDetached) {
    Ref<Heard> everyCopy(new Heard()), bare(new Heard());
    Ref<ListenerDef> all = def(ListenerDef::SCOPE_ALL);
    Ref<Core::ResourceId> earlier = Ref<Core::ResourceId>::share(all->getListenerId());
    Ref<::Listener> withDef(new ::Listener(everyCopy.get(), all.get()));
    withDef->setInstanceNum(::Listener::ALL_INSTANCES);
    Ref<::Listener> withoutDef(new ::Listener(bare.get(), nullptr));

    ASSERT_FALSE(space()->attachListener(withDef.get()));
    // The definition names this space and a new id before anything is posted.
    EXPECT_EQ("s", all->getSpaceName().str());
    ASSERT_TRUE(all->getListenerId());
    EXPECT_NE(0, earlier->compare(all->getListenerId()));
    ASSERT_FALSE(space()->attachListener(withoutDef.get()));

    // Applied writes reach both, in order, through the space's own copy.
    put(1);
    TakeOptions to;
    Ref<Core::Tuple> taken;
    ASSERT_FALSE(space()->take(taken, member.key(1).get(), nullptr, to));
    EXPECT_EQ("put 1, take 1", everyCopy->waitLines(2));
    EXPECT_EQ("put 1, take 1", bare->waitLines(2));
    // A listener of every copy is recorded in "$listeners"; its detach takes
    // the record out and tells the listener, which gives the caller's signal.
    EXPECT_TRUE(records()->contains(all->getListenerId()));
    Ref<Core::Semaphore> detached(new Core::Semaphore(0));
    ASSERT_FALSE(space()->detachListener(withDef.get(), detached.get()));
    ASSERT_TRUE(detached->tryTake(20000));
    EXPECT_EQ("put 1, take 1, detach", everyCopy->waitLines(3));
    // Nothing attached under that listener any more: the signal is given at
    // once; without a signal the call just returns.
    ASSERT_FALSE(space()->detachListener(withDef.get(), detached.get()));
    ASSERT_TRUE(detached->tryTake(20000));
    ASSERT_FALSE(space()->detachListener(withDef.get(), nullptr));
    put(2);
    EXPECT_EQ("put 1, take 1, put 2", bare->waitLines(3));
    EXPECT_FALSE(records()->contains(all->getListenerId()));
    EXPECT_EQ("put 1, take 1, detach", everyCopy->waitLines(3));

    // Detaching all returns once done; a listener without a definition is
    // dropped untold.
    ASSERT_FALSE(space()->detachAllListeners());
    put(3);
    ASSERT_FALSE(space()->detachAllListeners());  // none left: still returns
    EXPECT_EQ("put 1, take 1, put 2", bare->waitLines(3));
    EXPECT_EQ("put 1, take 1, detach", everyCopy->waitLines(3));

    // Once the space has stopped every call is refused at once.
    ASSERT_FALSE(space()->stop());
    for (Err err : {space()->detachAllListeners(), space()->attachListener(withoutDef.get()),
                    space()->detachListener(withoutDef.get(), nullptr)}) {
        ASSERT_TRUE(err);
        EXPECT_EQ(SpaceErrors::PEER_INVALID, err->getLastCause()) << err->toString();
    }
}

TEST(SpaceListenerIdTest, WithoutIdentifiersNothingIsPosted) {
    Space bare("s");
    Ref<Heard> heard(new Heard());
    Ref<ListenerDef> d(new ListenerDef(nullptr, ""));
    Ref<::Listener> listener(new ::Listener(heard.get(), d.get()));
    Err err = bare.attachListener(listener.get());
    ASSERT_TRUE(err);
    EXPECT_EQ(Core::CoreErrors::OBJECT_NOT_INITIALIZED, err->getRootCause());
    EXPECT_FALSE(d->getListenerId());
    EXPECT_TRUE(d->getSpaceName().isEmpty());
    // Without a definition no id is needed; the post itself fails here.
    Ref<::Listener> plain(new ::Listener(heard.get(), nullptr));
    err = bare.attachListener(plain.get());
    ASSERT_TRUE(err);
    EXPECT_EQ(SpaceErrors::PEER_INVALID, err->getRootCause());
}

// Holds the space's actor inside a notification until opened, so that what
// is posted meanwhile stays queued behind it.
class Gate : public Core::ObjectHandler {
public:
    Err handleObject(Core::Object* object, int32_t) override {
        if (!dynamic_cast<PutEvent*>(object)) {
            giveSignal(object);
            return nullptr;
        }
        std::unique_lock<std::mutex> g(m_lock);
        m_inside = true;
        m_changed.notify_all();
        m_changed.wait_for(g, WAIT, [&] { return m_open; });
        return nullptr;
    }
    void cancelObject(Core::Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }
    bool waitInside() {
        std::unique_lock<std::mutex> g(m_lock);
        return m_changed.wait_for(g, WAIT, [&] { return m_inside; });
    }
    void open() {
        std::lock_guard<std::mutex> g(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_inside = false;
    bool m_open = false;
};

// A listener with a thread of its own that, on hearing a put, reads the
// space it listens to and blocks there until answered.
class Reader : public Core::Actor {
public:
    explicit Reader(SpaceMember* member) : Core::Actor(true, DEFAULT_STACK_SIZE), m_member(member) {
        setThreadName("reader");
    }
    ~Reader() override { stop(); }
    void processObject(Core::Object* object) override {
        if (dynamic_cast<PutEvent*>(object)) {
            m_asking.give();
            Ref<Core::Tuple> out;
            Err err = m_member->space()->get(out, m_member->key(1).get(), nullptr);
            m_answer.set_value(err ? err->getRootCause().str() : std::string("ok"));
        } else if (nameOf(object) == "detach") {
            m_detached.give();
            giveSignal(object);
        }
    }
    Core::Semaphore m_asking{0};
    Core::Semaphore m_detached{0};
    std::promise<std::string> m_answer;

private:
    SpaceMember* m_member;
};

TEST_F(SpaceListenerTest, AListenerBlockedInAGetOnItsSpaceDoesNotHoldTheStop) {
    Ref<Reader> reader(new Reader(&member));
    ASSERT_FALSE(reader->start());
    Ref<Gate> gate(new Gate());
    Ref<ListenerDef> d(new ListenerDef(nullptr, ""));
    d->setEntryScope(ListenerDef::SCOPE_SEEDED);
    Ref<::Listener> readerListener(new ::Listener(reader.get(), d.get()));
    Ref<::Listener> gateListener(new ::Listener(gate.get(), nullptr));
    ASSERT_FALSE(space()->attachListener(readerListener.get()));
    ASSERT_FALSE(space()->attachListener(gateListener.get()));
    std::future<std::string> answer = reader->m_answer.get_future();

    // The put's notification reaches the reader, which asks the space while
    // the gate still holds the space's actor.
    // The put itself may be answered before the stop or failed by it.
    std::string putCode;
    std::thread writer([&] {
        PutOptions o;
        Ref<Core::Tuple> old;
        Err err = space()->put(old, member.tuple(1, 1).get(), nullptr, o);
        putCode = err ? err->getRootCause().str() : std::string();
    });
    ASSERT_TRUE(gate->waitInside());
    ASSERT_TRUE(reader->m_asking.tryTake(20000));
    // The read waits among the users' requests (level 2), the stop ahead
    // of them (level 0); the gate opens only once both are queued.
    Core::PriorityQueue* queue = space()->getSpaceActor()->getQueue().get();
    SpaceActor* actor = space()->getSpaceActor();
    auto waitQueued = [&](uint32_t level, bool stopping) {
        auto ready = [&] {
            return queue->getObjectCount(level) > 0 && (!stopping || actor->getState() == Core::Actor::STOPPING);
        };
        const auto until = std::chrono::steady_clock::now() + WAIT;
        while (!ready() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        return ready();
    };
    ASSERT_TRUE(waitQueued(2, false));

    // The stop queues ahead of the read; the listener's detach has to wait
    // for the reader's thread, which is free only once its read is answered.
    std::promise<bool> stopped;
    std::future<bool> stopDone = stopped.get_future();
    std::thread stopper([&] { stopped.set_value(!space()->stop()); });
    EXPECT_TRUE(waitQueued(0, true));
    gate->open();
    ASSERT_EQ(std::future_status::ready, stopDone.wait_for(WAIT)) << "the stop hangs";
    EXPECT_TRUE(stopDone.get());
    ASSERT_EQ(std::future_status::ready, answer.wait_for(WAIT));
    const std::string code = answer.get();
    EXPECT_EQ(Core::CoreErrors::ACTOR_STOPPED.str(), code);
    EXPECT_TRUE(reader->m_detached.tryTake(20000));
    stopper.join();
    writer.join();
    EXPECT_TRUE(putCode.empty() || putCode == Core::CoreErrors::ACTOR_STOPPED.str()) << putCode;
    reader->stop();
}

}  // namespace
