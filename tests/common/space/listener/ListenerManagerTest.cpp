#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/space/listener/ListenerDef.h"
#include "common/space/listener/ListenerManager.h"
#include "core/collection/HashMap.h"
#include "core/concurrency/Semaphore.h"
#include "core/lang/CoreErrors.h"

using Core::Ref;

namespace {

// A listener's handler: answers a detach at once unless told to stay silent.
class Listener : public Core::ObjectHandler {
public:
    explicit Listener(bool answers = true) : m_answers(answers) {}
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

Ref<Core::HashMap> attach(Listener* listener, bool withDef, Core::Semaphore* signal = nullptr) {
    Ref<Core::HashMap> map(new Core::HashMap());
    map->insert(Core::Value("name"), Core::Value("space.attach_listener"));
    map->insert(Core::Value("listener"), Core::Value(static_cast<Core::Object*>(listener)));
    if (withDef) map->insert(Core::Value("listener_def"), Core::Value(Ref<ListenerDef>(new ListenerDef(nullptr, ""))));
    if (signal) map->insert(Core::Value("signal"), Core::Value(signal));
    return map;
}

TEST(ListenerManagerTest, DetachAllTellsOnlyListenersWithADefinition) {
    ListenerManager manager;
    Ref<Listener> withDef(new Listener()), without(new Listener());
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
    Ref<Listener> silent(new Listener(false));
    ASSERT_FALSE(manager.processAttachListener(attach(silent.get(), true).get()));
    manager.detachAll();
    EXPECT_EQ(1u, silent->detaches.size());
    EXPECT_EQ(0u, manager.size());
}

TEST(ListenerManagerTest, DetachOneAndRefusals) {
    ListenerManager manager;
    Ref<Listener> a(new Listener()), b(new Listener());
    ASSERT_FALSE(manager.processAttachListener(attach(a.get(), true).get()));
    ASSERT_FALSE(manager.processAttachListener(attach(b.get(), true).get()));
    Ref<Core::HashMap> detach(new Core::HashMap());
    detach->insert(Core::Value("listener"), Core::Value(static_cast<Core::Object*>(a.get())));
    Ref<Core::Semaphore> done(new Core::Semaphore(0));
    detach->insert(Core::Value("signal"), Core::Value(done.get()));
    ASSERT_FALSE(manager.processDetachListener(detach.get()));
    EXPECT_TRUE(done->tryTake(0));
    EXPECT_EQ(1u, manager.size());
    EXPECT_TRUE(a->detaches.empty()) << "a detach signal comes from the listener itself";

    // Without a listener: refused, and a waiting sender is still released.
    Ref<Core::HashMap> empty(new Core::HashMap());
    Ref<Core::Semaphore> waiting(new Core::Semaphore(0));
    empty->insert(Core::Value("signal"), Core::Value(waiting.get()));
    Ref<Core::Exception> err = manager.processAttachListener(empty.get());
    ASSERT_TRUE(err);
    EXPECT_EQ(Core::CoreErrors::NULL_OBJECT, err->getRootCause());
    EXPECT_TRUE(waiting->tryTake(0));

    Ref<Core::Semaphore> all(new Core::Semaphore(0));
    Ref<Core::HashMap> detachAll(new Core::HashMap());
    detachAll->insert(Core::Value("signal"), Core::Value(all.get()));
    ASSERT_FALSE(manager.processDetachAllListeners(detachAll.get()));
    EXPECT_TRUE(all->tryTake(0));
    EXPECT_EQ(0u, manager.size());
    EXPECT_EQ(1u, b->detaches.size());
}

}  // namespace
