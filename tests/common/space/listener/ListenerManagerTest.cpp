#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/space/listener/ListenerDef.h"
#include "common/space/listener/ListenerManager.h"
#include "core/collection/HashMap.h"
#include "core/concurrency/Semaphore.h"
#include "common/space/listener/Listener.h"
#include "common/space/main/Entry.h"
#include "common/space/system/ListenerRecords.h"
#include "core/lang/CoreErrors.h"
#include "core/services/basic/ResourceId.h"

using Core::Ref;

namespace {

// A listener's handler: answers a detach at once unless told to stay silent.
class Handler : public Core::ObjectHandler {
public:
    explicit Handler(bool answers = true) : m_answers(answers) {}
    Ref<Core::Exception> handleObject(Core::Object* object, int32_t priority) override {
        auto* map = dynamic_cast<Core::Map*>(object);
        const Core::Value* name = map ? map->getValue(Core::Value("name")) : nullptr;
        detaches.push_back(name && name->getString() ? name->getString()->c_str() : "");
        levels.push_back(priority);
        const Core::Value* sem = map ? map->getValue(Core::Value("signal")) : nullptr;
        if (m_answers && sem) static_cast<Core::Semaphore*>(sem->getObject())->give();
        return nullptr;
    }
    void cancelObject(Core::Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }
    std::vector<std::string> detaches;
    std::vector<int32_t> levels;

private:
    bool m_answers;
};

Ref<Core::HashMap> attach(Handler* listener, bool withDef, Core::Semaphore* signal = nullptr) {
    Ref<Core::HashMap> map(new Core::HashMap());
    map->insert(Core::Value("name"), Core::Value("space.attach_listener"));
    map->insert(Core::Value("listener"), Core::Value(static_cast<Core::Object*>(listener)));
    if (withDef) map->insert(Core::Value("listener_def"), Core::Value(Ref<ListenerDef>(new ListenerDef(nullptr, ""))));
    if (signal) map->insert(Core::Value("signal"), Core::Value(signal));
    return map;
}

TEST(ListenerManagerTest, DetachAllTellsOnlyListenersWithADefinition) {
    ListenerManager manager;
    Ref<Handler> withDef(new Handler()), without(new Handler());
    Ref<Core::Semaphore> attached(new Core::Semaphore(0));
    ASSERT_FALSE(manager.processAttachListener(attach(withDef.get(), true, attached.get()).get()));
    EXPECT_TRUE(attached->tryTake(0));
    ASSERT_FALSE(manager.processAttachListener(attach(without.get(), false).get()));
    EXPECT_EQ(2u, manager.size());

    manager.detachAll();
    EXPECT_EQ(0u, manager.size());
    EXPECT_EQ(std::vector<std::string>{"detach"}, withDef->detaches);
    EXPECT_EQ(std::vector<int32_t>{0}, withDef->levels);
    EXPECT_TRUE(without->detaches.empty());
}

TEST(ListenerManagerTest, SilentListenerDoesNotHoldTheStop) {
    ListenerManager manager;
    manager.setDetachWait(20);
    Ref<Handler> silent(new Handler(false));
    ASSERT_FALSE(manager.processAttachListener(attach(silent.get(), true).get()));
    manager.detachAll();
    EXPECT_EQ(1u, silent->detaches.size());
    EXPECT_EQ(0u, manager.size());
}

TEST(ListenerManagerTest, DetachOneAndRefusals) {
    ListenerManager manager;
    Ref<Handler> a(new Handler()), b(new Handler());
    ASSERT_FALSE(manager.processAttachListener(attach(a.get(), true).get()));
    ASSERT_FALSE(manager.processAttachListener(attach(b.get(), true).get()));
    Ref<Core::HashMap> detach(new Core::HashMap());
    detach->insert(Core::Value("listener"), Core::Value(static_cast<Core::Object*>(a.get())));
    Ref<Core::Semaphore> done(new Core::Semaphore(0));
    detach->insert(Core::Value("signal"), Core::Value(done.get()));
    ASSERT_FALSE(manager.processDetachListener(detach.get()));
    EXPECT_TRUE(done->tryTake(0));
    EXPECT_EQ(1u, manager.size());
    // The listener itself is told, and it releases the sender.
    EXPECT_EQ(std::vector<std::string>{"detach"}, a->detaches);

    // Without a listener nothing is attached, and a waiting sender is
    // still released.
    Ref<Core::HashMap> empty(new Core::HashMap());
    empty->insert(Core::Value("name"), Core::Value("space.attach_listener"));
    Ref<Core::Semaphore> waiting(new Core::Semaphore(0));
    empty->insert(Core::Value("signal"), Core::Value(waiting.get()));
    EXPECT_FALSE(manager.processAttachListener(empty.get()));
    EXPECT_EQ(1u, manager.size());
    EXPECT_TRUE(waiting->tryTake(0));

    Ref<Core::Semaphore> all(new Core::Semaphore(0));
    Ref<Core::HashMap> detachAll(new Core::HashMap());
    detachAll->insert(Core::Value("signal"), Core::Value(all.get()));
    ASSERT_FALSE(manager.processDetachAllListeners(detachAll.get()));
    EXPECT_TRUE(all->tryTake(0));
    EXPECT_EQ(0u, manager.size());
    EXPECT_EQ(1u, b->detaches.size());
}

// A listener's actor that records the kind of every event, or refuses all
// once stopped.
class Recorder : public Core::ObjectHandler {
public:
    Ref<Core::Exception> handleObject(Core::Object* object, int32_t priority) override {
        if (stopped) return XQ_ERROR(Core::CoreErrors::ACTOR_STOPPED, "stopped");
        std::string type = object->getTypeName();
        type.erase(0, type.find_first_not_of("0123456789"));  // the mangled length
        heard += (heard.empty() ? "" : " ") + type;
        events.push_back(Ref<Core::Object>::share(object));
        EXPECT_EQ(0, priority);
        return nullptr;
    }
    void cancelObject(Core::Object*) override {}
    int32_t getDefaultPriority() const override { return 0; }
    std::string heard;
    std::vector<Ref<Core::Object>> events;
    bool stopped = false;
};

struct Attached {
    Ref<Recorder> recorder{new Recorder()};
    Ref<::Listener> listener;
};

// One listener per instance number, attached in that order.
std::vector<Attached> attachEach(ListenerManager& manager, std::initializer_list<int32_t> instanceNums) {
    std::vector<Attached> out;
    for (int32_t num : instanceNums) {
        Attached a;
        a.listener = Ref<::Listener>(new ::Listener(a.recorder.get(), nullptr));
        a.listener->setInstanceNum(num);
        Ref<Core::HashMap> map(new Core::HashMap());
        map->insert(Core::Value("name"), Core::Value("space.attach_listener"));
        map->insert(Core::Value("listener"), Core::Value(static_cast<Core::Object*>(a.listener.get())));
        EXPECT_FALSE(manager.processAttachListener(map.get()));
        out.push_back(a);
    }
    return out;
}

std::string heardBy(const std::vector<Attached>& listeners) {
    std::string all;
    for (const Attached& a : listeners) all += "[" + a.recorder->heard + "]";
    return all;
}

void clear(std::vector<Attached>& listeners) {
    for (Attached& a : listeners) a.recorder->heard.clear();
}

Ref<Entry> entry(uint32_t instanceNum, bool null = false) {
    Ref<Entry> e(new Entry());
    e->setInstanceNum(instanceNum);
    e->setNull(null);
    return e;
}

TEST(ListenerNotifyTest, CopiesReachListenersByInstanceNumber) {
    ListenerManager manager;
    std::vector<Attached> listeners = attachEach(manager, {::Listener::NO_INSTANCE_NUM, ::Listener::ALL_INSTANCES, 0, 1});
    Ref<Entry> e = entry(0);
    const struct {
        int32_t copyNum;
        const char* heard;
    } cases[] = {
        {0, "[PutEvent][PutEvent][PutEvent][]"},
        {1, "[PutEvent][PutEvent][][PutEvent]"},
        {2, "[PutEvent][PutEvent][][]"},
        {::Listener::NO_INSTANCE_NUM, "[PutEvent][PutEvent][][]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copyNum);
        clear(listeners);
        manager.notifyPut(e.get(), nullptr, true, c.copyNum);
        EXPECT_EQ(c.heard, heardBy(listeners));
    }
    // The other copy events follow the same rule; one event object for all.
    clear(listeners);
    manager.notifyTake(e.get(), true, 1);
    manager.notifyEvict(e.get(), true, 1);
    manager.notifyExpire(e.get(), false, 0);
    EXPECT_EQ("[TakeEvent EvictEvent ExpireEvent][TakeEvent EvictEvent ExpireEvent][ExpireEvent][TakeEvent EvictEvent]",
              heardBy(listeners));
    EXPECT_EQ(listeners[0].recorder->events.back().get(), listeners[2].recorder->events.back().get());

    // Lock, unlock, commit and rollback reach everyone.
    clear(listeners);
    Ref<Core::ResourceId> id(new Core::ResourceId(Core::MemberId(1, 2, 3, 4), 5));
    manager.notifyLock(e.get());
    manager.notifyUnlock(id.get());
    EXPECT_EQ("[LockEvent UnlockEvent][LockEvent UnlockEvent][LockEvent UnlockEvent][LockEvent UnlockEvent]",
              heardBy(listeners));

    // A refusing listener is skipped; the rest still hear.
    clear(listeners);
    listeners[0].recorder->stopped = true;
    manager.notifyLock(e.get());
    EXPECT_EQ("[][LockEvent][LockEvent][LockEvent]", heardBy(listeners));
    EXPECT_EQ(4u, manager.size());
}

TEST(ListenerNotifyTest, SeedingChangeFromReplicaToOwner) {
    ListenerManager manager;
    std::vector<Attached> listeners = attachEach(manager, {::Listener::NO_INSTANCE_NUM, ::Listener::ALL_INSTANCES, 0, 1, 2});
    manager.notifySeedingChange(entry(0).get(), 1);
    EXPECT_EQ("[SeedEvent][][SeedEvent][UnseedEvent][]", heardBy(listeners));

    clear(listeners);
    manager.notifySeedingChange(entry(0xFFFFFFFEu).get(), 0);
    EXPECT_EQ("[UnseedEvent][][UnseedEvent][][]", heardBy(listeners));

    clear(listeners);
    manager.notifySeedingChange(entry(0, true).get(), 1);
    EXPECT_EQ("[][][][][]", heardBy(listeners));
}

Ref<ListenerDef> def(uint64_t n, int32_t scope) {
    Ref<Core::ResourceId> id(new Core::ResourceId(Core::MemberId(1, 2, 3, 4), n));
    Ref<ListenerDef> d(new ListenerDef(id.get(), ""));
    d->setEntryScope(scope);
    return d;
}

TEST(ListenerRecordTest, OnlyListenersOfEveryCopyLeaveARecord) {
    ListenerManager manager;
    Ref<ListenerRecords> records(new ListenerRecords());
    manager.setListenerRecords(records.get());
    Ref<Recorder> target(new Recorder());
    Ref<ListenerDef> all = def(1, ListenerDef::SCOPE_ALL);
    Ref<ListenerDef> seeded = def(2, ListenerDef::SCOPE_SEEDED);
    Ref<::Listener> everyCopy(new ::Listener(target.get(), all.get()));
    Ref<::Listener> ownerOnly(new ::Listener(target.get(), seeded.get()));
    auto signal = [](const char* name, ::Listener* l) {
        Ref<Core::HashMap> map(new Core::HashMap());
        map->insert(Core::Value("name"), Core::Value(name));
        map->insert(Core::Value("listener"), Core::Value(static_cast<Core::Object*>(l)));
        return map;
    };
    // A signal of another name changes nothing.
    ASSERT_FALSE(manager.processAttachListener(signal("space.detach_listener", everyCopy.get()).get()));
    EXPECT_EQ(0u, manager.size());

    ASSERT_FALSE(manager.processAttachListener(signal("space.attach_listener", everyCopy.get()).get()));
    ASSERT_FALSE(manager.processAttachListener(signal("space.attach_listener", ownerOnly.get()).get()));
    ASSERT_FALSE(manager.processAttachListener(signal("space.attach_listener", everyCopy.get()).get()));
    EXPECT_EQ(3u, manager.size());
    EXPECT_EQ(1u, records->size());
    EXPECT_TRUE(records->contains(all->getListenerId()));
    EXPECT_FALSE(records->contains(seeded->getListenerId()));
    EXPECT_EQ(ListenerDef::SCOPE_SEEDED, seeded->getEntryScope());

    // Attached twice: a detach removes the first only, and the record.
    ASSERT_FALSE(manager.processDetachListener(signal("space.detach_listener", everyCopy.get()).get()));
    EXPECT_EQ(2u, manager.size());
    EXPECT_EQ(0u, records->size());
    EXPECT_EQ(1u, target->events.size()) << "the detached listener is told";

    ASSERT_FALSE(manager.processAttachListener(signal("space.attach_listener", everyCopy.get()).get()));
    EXPECT_EQ(1u, records->size());
    manager.setDetachWait(0);
    manager.detachAll();
    EXPECT_EQ(0u, manager.size());
    EXPECT_EQ(1u, records->size()) << "a stop leaves the records";
}

}  // namespace
